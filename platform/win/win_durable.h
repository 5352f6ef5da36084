#pragma once
// The file layer's durable name changes: every name under the root is made,
// moved or removed here, and a change answers only once the folder holding
// the name is synced (a new folder: the folder it was made in), so that it
// outlives a power cut. A failed sync fails the call (errno set): the
// change may or may not be there after a cut, and a caller that was told
// "done" must be able to count on it.
//
// Temporaries have one name maker ("<name>.~<pid>-<n>") and are listed in
// the process's scratch list before they are made, so that the next start
// removes what a killed process left; a rename or a removal of the name
// through this layer takes it off the list again.
//
// The power-cut layer of the tests rests on the notes taken here: at a cut
// after any sync the workstation keeps each file as at its last sync and
// each folder's names as at that folder's last sync. A library that syncs
// files itself (the sectioned-file store) reports its syncs through the
// Note calls.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "win_export.h"
#include "win_file_door.h"

namespace win::durable {

// mkdir, then the parent synced. False (errno EEXIST) when the name is taken.
WIN_CLASS bool MakeFolder(const std::string& hostPath);
// Every missing level of a folder path, each new level's parent synced.
// True when the whole path is a folder afterwards.
WIN_CLASS bool MakeFolders(const std::string& hostPath);
WIN_CLASS bool RemoveFolder(const std::string& hostPath);
// A folder and everything in it, each folder synced once emptied and the
// parent last. False (errno set) when anything stayed. Each folder is
// emptied through its own descriptor, opened without following a link: a
// folder swapped for a link meanwhile leads nowhere, and nothing outside
// the tree is removed.
WIN_CLASS bool RemoveTree(const std::string& hostPath);
// unlink, then the folder synced. False (errno set) when the name stays or
// the removal could not be made durable.
WIN_CLASS bool RemoveName(const std::string& hostPath);
// rename (never over a name when noReplace), then both folders synced;
// *moved says whether the rename itself was made (a sync failed after it).
WIN_CLASS bool MoveName(const std::string& from, const std::string& to, bool noReplace = false,
                        bool* moved = nullptr);
// A file opened for writing from its start, made when missing: for a
// record written in place whose reader refuses it unless whole. It is the
// platform's own (win::door::OpenOwnFile): a link, a FIFO or a second name
// of some file there is removed and the file made anew. Its name is
// durable once its folder is synced.
WIN_CLASS int OpenToWrite(const std::string& hostPath, mode_t mode);
// fsync of a file's content (dataOnly: fdatasync), noted for the power-cut layer.
WIN_CLASS bool SyncFile(int fd, const std::string& hostPath, bool dataOnly = false);
// fsync of the folder holding hostPath (folders that take no sync pass).
WIN_CLASS bool SyncFolderOf(const std::string& hostPath);
WIN_CLASS bool SyncFolder(const std::string& hostFolder);

// The same changes for a place the file door's walk reached: made relative
// to the folder judged, never by its path again. The place's path is what
// the notes and the scratch list are told.
WIN_CLASS bool MakeFolderAt(const door::Place& place);
WIN_CLASS bool RemoveNameAt(const door::Place& place);
WIN_CLASS bool MoveNameAt(const door::Place& from, const door::Place& to, bool noReplace = false,
                          bool* moved = nullptr);
WIN_CLASS bool SyncFolderAt(const door::Folder& folder);

// "<target's name, at most stemLength bytes of it>.~<pid>-<n>" beside
// target (a host or a Windows-style path): unique in this process, distinct
// from other processes' names. The one name maker of temporaries.
WIN_CLASS std::string TempNameBeside(const std::string& hostTarget, size_t stemLength = std::string::npos);
// A new temporary beside hostTarget, listed, then made exclusively and never
// through a link; its descriptor (-1, errno set) and its path in *temp.
WIN_CLASS int MakeTemp(const std::string& hostTarget, size_t stemLength, mode_t mode, std::string* temp);
// Lists a name the caller is about to make as a temporary; UnlistTemp takes
// it off once it is renamed or removed (RemoveName and MoveName do so).
WIN_CLASS bool ListTemp(const std::string& hostPath);
WIN_CLASS void UnlistTemp(const std::string& hostPath);
// Removes what the lists of killed processes name (each process does so
// before it makes its first temporary).
WIN_CLASS void SweepDeadLists();

// Notes for the power-cut layer, from code that syncs or removes through a
// library of its own.
WIN_CLASS void NoteFileSynced(const std::string& hostPath, int fd = -1);
WIN_CLASS void NoteFolderSynced(const std::string& hostFolder);
// Before a name is removed or renamed over: the file it names may end here.
WIN_CLASS void NoteNameGoing(const std::string& hostPath);

// The power-cut layer: armed by the environment for a child program
//   KELT_POWER_CUT_IMAGE=D      the workstation as a disk keeps it is
//                               written to the Linux folder D at the cut
//                               (and at exit when no cut came); the number
//                               of syncs made goes to D.syncs at exit
//   KELT_POWER_CUT_AT_SYNC=N    the cut comes right after the Nth sync:
//                               the image is written and the process dies
//                               (SIGKILL)
// or from code (a forked child). The root as it is when armed counts as
// synced.
WIN_CLASS void ArmPowerCut(int64_t atSync, const std::string& imageFolder);
WIN_CLASS int64_t SyncsSoFar();
// Writes what a disk keeps now to imageFolder (made anew).
WIN_CLASS bool WriteKeptImage(const std::string& imageFolder);

}  // namespace win::durable
