#pragma once
// What the host checks of its command line and its workstation root before
// handing anything to the libraries, and the reasons it gives when a file
// cannot be written or is refused.
#include <cstdint>
#include <string>

#include "win/win_types.h"

namespace host {

// "--verbose" on the command line: the host also prints its internals
// (start-up steps, section digests, window handles, command ids ...), which
// a user does not act on.
bool Verbose();
void SetVerbose(bool on);

// The workstation root (KELT_ROOT) holds its folders and takes a file; else
// false with the reason.
bool RootUsable(std::string* why);
// A seed: decimal digits only, 0 to 4294967295.
bool ParseSeed(const char* text, uint32_t* seed);
// A path the host may hand on: not empty, no control characters, shorter
// than MAX_PATH in full. A Linux path ("/...") given here is allowed for
// the libraries (with its companions beside it). False with the reason.
bool UsablePath(const std::string& path, std::string* why);
// The host's command line is UTF-8; the libraries take their texts in the
// workstation's code page. Arguments are converted as they come in
// (WorkstationArgument) and texts back as they are printed (Shown).
std::string WorkstationArgument(const char* argument);
std::string Shown(const std::string& workstationText);
// Why a file could not be written at path, from the error the write
// returned (its last error) and the state it left: the disk is full, the
// name is too long, the folder is missing or read-only, the path is a
// folder, the file is read-only or in use ... Nothing is written to find out.
std::string WhyNotWritten(const std::string& path, DWORD error);
// What refuses a write at path as it stands (the folder missing or
// read-only, a folder there, the file read-only, the name too long) or a
// write the platform refused (the disk full); empty when nothing does: a
// step that read and wrote then failed on a read.
std::string WriteRefusal(const std::string& path);
// The reason given for a file that is there and cannot be read (nor its
// sections looked at): no answer to what it is.
inline constexpr char kCannotBeRead[] = "it cannot be read";
// The reason given for a file that reads now but whose read or look failed
// when it was refused.
inline constexpr char kCouldNotBeRead[] = "it could not be read";
// Why a data file was refused for display: missing, a folder, unreadable,
// not a data file, damaged.
std::string WhyRefused(const std::string& path);
// Why a file is no data file for quantitation and its results; empty for a
// sectioned file holding MS or detector data and for a raw MS file (whose
// fitness the engine judges).
std::string WhyNoDataFile(const std::string& path);
// Why a file is no quantitation method; empty when it is one.
std::string WhyNotMethod(const std::string& path);

}  // namespace host
