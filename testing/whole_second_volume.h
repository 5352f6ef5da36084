#pragma once
// Test support: a small ext4 volume made with 128-byte inodes, whose times
// are whole seconds, loop-mounted on a folder for the life of the object.
// It needs root, mkfs.ext4 and loop devices; why() tells what was missing.
#include <stdlib.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

class WholeSecondVolume {
 public:
  explicit WholeSecondVolume(const std::string& folder) : folder_(folder) {
    if (geteuid() != 0) {
      why_ = "a whole-second volume is loop-mounted only as root";
      return;
    }
    char tmpl[] = "/tmp/kelt-volume-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) {
      why_ = "no room for a volume image in /tmp";
      return;
    }
    image_ = tmpl;
    const bool sized = ftruncate(fd, 8 << 20) == 0;
    close(fd);
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!sized || Run("mkfs.ext4 -q -F -I 128 '" + image_ + "'") != 0) {
      why_ = "mkfs.ext4 -I 128 is missing or failed";
      return;
    }
    if (Run("mount -o loop '" + image_ + "' '" + folder_ + "'") != 0) {
      why_ = "this machine does not allow mount -o loop";
      return;
    }
    mounted_ = true;
  }
  ~WholeSecondVolume() {
    // The loop device is let go with the last unmount.
    if (mounted_ && umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
    if (!image_.empty()) unlink(image_.c_str());
  }
  WholeSecondVolume(const WholeSecondVolume&) = delete;
  WholeSecondVolume& operator=(const WholeSecondVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Waits for the start of the next second, so that what follows soon
  // after falls within one second of the volume's clock.
  static void WaitForNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::this_thread::sleep_for(std::chrono::nanoseconds(1'000'000'000 - now.tv_nsec));
  }

 private:
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

  std::string folder_;
  std::string image_;
  std::string why_;
  bool mounted_ = false;
};
