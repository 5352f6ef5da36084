#pragma once
// Test support: a small memory volume (tmpfs) of a given size mounted on a
// folder for the life of the object, where writes fail for lack of room as
// on a real full disk. It needs root and a system that allows the mount;
// why() tells what was missing.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class SmallVolume {
 public:
  SmallVolume(const std::string& folder, size_t bytes) : folder_(folder) {
    if (geteuid() != 0) {
      why_ = "a small volume is mounted only as root";
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = "this machine does not allow mounting a tmpfs volume";
      return;
    }
    mounted_ = true;
  }
  ~SmallVolume() {
    if (mounted_ && umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  std::string why_;
  bool mounted_ = false;
};
