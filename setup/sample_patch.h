#pragma once
// A sample workstation at version 6.2, service pack 1, and a service-pack
// update for it, built the way an update's author builds one (its
// packages made from its install script). Used by the tests and by the
// sample maker program.
#include <cstdint>
#include <string>

namespace setup {

inline constexpr const char* kSampleTitle = "Zeph 6.2 Service Pack 2";

// The workstation in C:\Workstation with its ini, validation file,
// registry keys and its running monitor service ("ZephMonitor").
bool MakeSampleWorkstation();
enum class SampleFault { kNone, kDamagedThirdPackage };
// The pieces an update is built from, for further updates made like the
// sample: a file (its folders made), a program file of version 6.minor.build,
// the head of a validation file and the record of a file as it is now
// (file: its path; name: as recorded).
bool WriteSampleFile(const std::string& path, const std::string& bytes);
bool WriteSampleProgram(const std::string& path, const std::string& what, uint16_t minor, uint16_t build,
                        uint32_t flags = 0);
std::string SampleValHead(const std::string& description);
std::string SampleValRecord(const std::string& file, const std::string& name);

// The update in D:\PATCH: setup.ini, sources, validation file, packages.
bool MakeSamplePatch(SampleFault fault = SampleFault::kNone);

}  // namespace setup
