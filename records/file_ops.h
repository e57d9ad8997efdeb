// File names and whole-file operations.
//
// Paths are fixed-width, blank-padded texts (PathText, 260 columns); routines use them with
// trailing blanks removed. '/' separates directories; a '\' (as in a name read from a record)
// is read as '/'. A name is absolute when it starts with '/'. A path that would grow beyond
// the path width is refused with a console line, never cut.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/file_buffer.h"
#include "records/fixed_text.h"

namespace torval {

// The trimmed path with every '\' turned into '/': the form handed to the operating system.
std::string NativePath(std::string_view path);

// True for '/' and '\'.
bool IsPathSeparator(char c);

// When the file name (the part after the last separator) holds no '.', appends '.' and the
// trimmed extension field to the path; otherwise sets the extension field to the text after
// the name's last '.' (blank when the name ends with '.'), path unchanged. Returns 1, or 0
// with a console line (path unchanged) when the longer path would not fit the path width. A
// path that ends in a separator names a folder and is left as it is (1).
int EnsureFileExtension(PathText& path, std::span<char> extension);
template <int N>
int EnsureFileExtension(PathText& path, FixedText<N>& extension) {
  return EnsureFileExtension(path, extension.Span());
}

// The path up to and including its last separator; blank when it has none.
void GetDirectoryPart(std::string_view path, std::span<char> directory);
template <int N>
void GetDirectoryPart(const PathText& path, FixedText<N>& directory) {
  GetDirectoryPart(path.View(), directory.Span());
}

// "NAME in FOLDER" for a message about a file: the path's file name and the folder it is looked
// for in, without a trailing separator: its directory part, with the current directory before
// a relative one; the current directory for a bare name ("quartz.xy in /home/u/runs"). A name
// that ends in a separator keeps it ("quartz.xy/ in /home/u/runs").
std::string NameInFolderText(std::string_view path);

// The file name without directory, up to its last '.' (so 'scan.v2.rec' gives 'scan.v2',
// and two versions of one scan keep apart); blank when the path ends with a separator or the
// name's only '.' is its first character.
void GetBaseName(std::string_view path, std::span<char> name);
template <int N>
void GetBaseName(const PathText& path, FixedText<N>& name) {
  GetBaseName(path.View(), name.Span());
}

// Places a relative file name in `directory` (joined with one '/'; '\' in either read as
// '/'). An absolute name, or a blank directory, leaves the name unchanged. Returns 1, or 0
// with a console line (name unchanged) when the joined path would not fit the path width.
int PrefixDirectory(PathText& name, std::string_view directory);
inline int PrefixDirectory(PathText& name, const PathText& directory) {
  return PrefixDirectory(name, directory.View());
}

// Appends the lines of the text file `source` to the existing text file `target`, with the
// target's own line end (CR LF unless the target uses LF). Returns the lines appended; 0 with
// a console line when a file cannot be read whole (ReadWholeFile) or the target cannot be
// rewritten (target then unchanged; the line gives the writer's reason: " error writing
// p.par: No space left on device"); 0 without a message for an empty source.
int AppendTextFile(std::string_view source, std::string_view target);
inline int AppendTextFile(const PathText& source, const PathText& target) {
  return AppendTextFile(source.View(), target.View());
}

// Replaces `target` with a copy of `source`, through a temporary file in the target's
// directory. Returns 1 on success; 0 with a console line on failure (target unchanged; a
// failed write gives the writer's reason), also when source and target are the same file
// (same device and inode).
int CopyFileOver(std::string_view source, std::string_view target);
inline int CopyFileOver(const PathText& source, const PathText& target) {
  return CopyFileOver(source.View(), target.View());
}

// Deletes the file. Returns 1 when deleted, 0 otherwise (no message).
int DeleteFileByName(std::string_view path);
inline int DeleteFileByName(const PathText& path) { return DeleteFileByName(path.View()); }

// Opens an existing file for reading when it is a regular file (a device, a FIFO, a socket or
// a directory is refused without blocking, with the console line " Not a regular file: " and
// the path). Returns the descriptor, or -1.
int OpenRegularFile(const std::string& native_path);

// Whether `native_path` names a regular file (or a link to one); writes the console line of
// OpenRegularFile when it names something else. A missing name is no regular file, silently.
bool IsRegularFile(const std::string& native_path);

// The first `limit` bytes of the regular file `native_path` (a link followed), without a
// message. False when it is missing, not a regular file (nothing waits on a FIFO) or unreadable.
bool ReadFileStart(const std::string& native_path, std::size_t limit, std::string& bytes);

// The whole of the regular file `native_path` (a link followed), without a message. False when
// it is missing, not a regular file, unreadable, or larger than kMaxWholeFileBytes, the most a
// record file holds: every file read whole to be judged or compared as records comes through
// here.
bool ReadWholeFile(const std::string& native_path, std::string& bytes);
// Why ReadWholeFile fails for `native_path`, as the end of a message that names the file: "there
// is no such file", "it is a folder", kEndsInSeparator + ", but it is a file" (a path that ends in
// '/' when a file stands at the path without it), "it is not a regular file", "it holds 70000
// bytes, more than the 65535 a record file may hold", "it cannot be read: Permission denied". A reader of
// other files gives its own limit and the kind of file it reads ("a structure file").
std::string WholeFileFailure(const std::string& native_path, std::size_t limit = kMaxWholeFileBytes,
                             std::string_view kind = "a record file");

// Why `size` bytes (more than kMaxWholeFileBytes) may not be written as a record file, which
// no reader would take: "it would hold 600644 bytes, more than the 599999 a record file may hold".
std::string RecordBytesExcess(std::size_t size);

// Why a path that ends in '/' ("quartz.rec/") is no file's name, as the end of a message that
// names it.
inline constexpr std::string_view kEndsInSeparator = "it ends in '/', which names a folder";

// Why the file `native_path` cannot be opened for reading, as the end of a message that names
// it: "there is no such file", "it is a folder", "it is not a regular file", "it cannot be read:
// Permission denied", kEndsInSeparator + ", but it is a file"; "it cannot be read" when nothing
// of these holds.
std::string OpenFailure(const std::string& native_path);

// What a write is about to replace at `native_path`, whole (ReadWholeFile): empty bytes when
// nothing is there (a missing name, or a link to one). False, without a message, when something
// is there that cannot be read whole.
bool ReadFileToReplace(const std::string& native_path, std::string& bytes);

// `bytes` as the whole new version of the file `native_path`, put in place by a SafeFileWriter
// (declared below). False, without a message, when that fails; the file is then as it was, and
// `failure`, when given, gets the reason (SafeFileWriter::Failure: "No space left on device").
bool WriteWholeFile(const std::string& native_path, std::string_view bytes, std::string* failure = nullptr);

// ": <reason>" for a message that names a file whose write failed, or nothing without a reason.
std::string FailureSuffix(const std::string& failure);

// Whether the existing file `native_path` (a link followed) may not be written: no write
// permission bit is set, or this process may not write it. False for a missing file.
bool IsReadOnlyFile(const std::string& native_path);
// The same of the entry `name` in the open folder `folder_fd`, no link followed there: what a
// write through that folder (SafeFileWriter) would replace. False when nothing stands there, or
// a link (which no such write follows).
bool IsReadOnlyEntry(int folder_fd, const std::string& name);
// The console text of a write refused for that reason: "<name> is read-only; left as it is";
// without a name (a message that names the file before a colon), "is read-only; left as it is".
std::string ReadOnlyRefusal(std::string_view name = {});

// Whether the native paths `a` and `b` both name one existing file system object (the same
// device and inode: one file under two names or through a link, or one directory).
bool SameFileObject(const std::string& a, const std::string& b);

// The device and inode of an existing file system object: one pair per object, whatever the
// name or link it is reached by.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// The identity of what `native_path` names (links followed); false when nothing is there.
bool IdentifyFile(const std::string& native_path, FileIdentity& identity);

// The path that a write of `native_path` replaces (SafeFileWriter): its symbolic links followed
// to the file they lead to, which need not exist ("../B/long.rec" for a link "sl.rec" to it);
// the path itself when it is no link, or for a loop of links.
std::string WrittenFilePath(const std::string& native_path);
// The folder in which a write of `native_path` puts its new file: that of WrittenFilePath, with
// its final '/' ("../B/"), "." for a bare name.
std::string WrittenFileFolder(const std::string& native_path);

// Whether `native_path` is, or leads through, a loop of symbolic links (or a chain of them too long
// to follow): no file can ever stand at such a name.
bool IsLinkLoop(const std::string& native_path);

// What tells one file from another by its names: the identity of an existing file (whatever
// its name, link or mount), and the entry that a write of the name replaces (WrittenFilePath
// made absolute, its folder's links followed and "." and ".." taken out), which a missing file
// and a dangling link to it share. A name resolved in a locked folder (ResolvedNameOf) is known
// by what stands at its entry there, no link followed, and by the entry it was resolved to.
struct FileKey {
  bool exists = false;
  FileIdentity identity;
  std::string entry;
};
FileKey KeyOfFile(const std::string& native_path);
// The one rule by which two names are the same file: the same existing file object (two names,
// a link, a hard link, a mount), or, where no file stands yet, the same entry (two spellings of
// one missing file, a dangling link and the name it leads to).
bool SameFile(const FileKey& a, const FileKey& b);
bool SameFile(const std::string& a, const std::string& b);

// Whether the file at `native_path` (no link followed at its end) is where a mount shows a file
// (a bind mount of the file itself).
bool IsMountedFile(const std::string& native_path);

// A name resolved once, as a run or a batch locked the folder it writes into: the open folder
// (the descriptor its lock owns) and the file's name in it. While the HeldFile that resolved it
// (HeldFile::ResolveName) holds its lock, every write and every whole-file read of the name
// (SafeFileWriter, ReadFileStart, OpenRegularFile) goes through that folder, whatever the name's
// folders and links lead to later, and follows no link there.
struct ResolvedName {
  int folder = -1;
  std::string name;
  std::string entry;  // the entry as KeyOfFile gave it when the name was resolved
};
// The place where a HeldFile holding its lock resolved `native_path` (a spelling with "." and
// doubled separators, or relative to the current directory, is the same name); false for a
// name no holder resolved.
bool ResolvedNameOf(const std::string& native_path, ResolvedName& resolved);
// Whether `native_path`, its links followed now, still leads to the entry it was resolved to:
// the same folder object and the same name (true for a name not resolved).
bool StillLeadsWhereResolved(const std::string& native_path);

// What is done, when set, as a step of this module begins on a file, before it touches the file
// system: "lock" (HeldFile::Claim and Share, with the lock's path), "read" (OpenRegularFile,
// ReadFileStart), "write" (SafeFileWriter::Open, with its target), "rename" (the commit of a
// SafeFileWriter), "mode" (HeldFile::MakeReadOnly) and "sweep" (RemoveStaleTemporaryFilesIn,
// with the file's name). Tests set it to act as another program might just then; an empty one
// does nothing.
using FileStepHook = std::function<void(std::string_view step, const std::string& path)>;
void SetFileStepHook(FileStepHook hook);

// Whether the native paths `a` and `b` lead to one entry of one directory: with every symbolic
// link followed, the same file name in one directory object (which a bind mount shows under
// another path too). Two hard links of a file are two entries; a missing file is none.
bool SameDirectoryEntry(const std::string& a, const std::string& b);

// Reads the next line of `in` up to its LF, keeping at most `max_length` characters (the rest
// of a longer line is skipped without being stored) and dropping a trailing CR. False at the
// end of the input or on a read error.
bool ReadLineCut(std::istream& in, std::string& line, std::size_t max_length);

// Removes the hidden temporary files (".<name>.tmp<pid>.<n>") that writers of `base` in
// `directory` left behind when they were killed (of any file when `base` is empty): those whose
// process is gone, or whose number a process started after the file's last change now has.
// A file whose writer may still be at work stays. Returns the files removed.
int RemoveStaleTemporaryFiles(std::string_view directory, std::string_view base = {});
// The same in the open folder `folder_fd` (a held folder: no name of it is followed again).
int RemoveStaleTemporaryFilesIn(int folder_fd, std::string_view base);

// Makes a write past the file-size limit of the process (ulimit -f) fail with EFBIG, as a
// write to a full disk fails, instead of ending the program with SIGXFSZ: the writers then
// report the failure and leave the old file whole. Called once as a program starts.
void IgnoreFileSizeSignal();

// Writes a new version of a file safely: the bytes go to a temporary file in the target's
// directory, every write is checked, and Commit closes it and renames it over the target.
// Until Commit succeeds the target is untouched; a writer that is not committed removes its
// temporary file. An existing target's permission bits are kept. A target that is a symbolic
// link is written through: the file the link leads to is replaced (its directory holds the
// temporary file) and the link stays. A target without write permission (IsReadOnlyFile) is
// never replaced: Open refuses it with the console line ReadOnlyRefusal. Open first removes
// the temporary files that killed writers left of the same file (RemoveStaleTemporaryFiles).
// Open takes the target's folder once, open, and every later step (the temporary file, the
// rename, its removal) goes through that folder: a folder moved or a link re-pointed meanwhile
// can neither send the new version elsewhere nor leave the temporary file behind.
class SafeFileWriter {
 public:
  // `target`: the native path (see NativePath). A name resolved once (HeldFile::ResolveName) is
  // written in its resolved folder.
  explicit SafeFileWriter(std::string target);
  // Writes the file `name` in the open folder `folder_fd` (which stays the caller's), named
  // `target` in messages: every step goes through that folder, never through a name again.
  SafeFileWriter(int folder_fd, std::string name, std::string target);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Creates the temporary file. False on failure, and when the target (links followed; in a
  // resolved or given folder the entry itself, no link followed) exists and is not a regular
  // file, or is read-only (with a console line).
  bool Open();
  // Buffered; false once any write has failed.
  bool Write(std::string_view bytes);
  // Flushes, syncs, closes and renames over the target, then syncs the folder, so that the
  // renamed entry survives a power cut (a file system that cannot sync a folder is left at the
  // rename). False on any failure before the rename (the temporary file is then removed and the
  // target left as it was).
  bool Commit();
  // Flushes, syncs and closes the temporary file, so that Commit has only the rename left: a
  // writer of several files makes every one ready before it renames any. False on any failure
  // (the temporary file is then removed).
  bool Ready();
  // As Commit, but both syncs are left out when `sync` is false (a killed program still leaves
  // the old or the new file whole), and the new file stays open: `kept` receives its
  // descriptor (read and write), which the caller closes; the writer keeps none open.
  bool CommitKeepingOpen(bool sync, int& kept);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  const std::string& Target() const { return target_; }
  // Why the writer failed last, as the end of a message that names the file ("No space left on
  // device", "Permission denied", "it is a folder"); empty while nothing failed.
  const std::string& Failure() const { return failure_; }
  // "<what> <target>: <Failure()>", or without the colon when the failure has no reason:
  // " Error writing listing file %quartz.out: No space left on device".
  std::string FailureLine(std::string_view what) const;

 private:
  // Takes the system's reason for a failure (errno) as Failure(), unless one is taken already.
  void NoteSystemFailure();
  bool Flush();
  // Writes what is pending, syncs when `sync`, and closes the temporary file, or hands its
  // descriptor to `kept` when that is given. False after removing the file on any failure.
  bool Settle(bool sync, int* kept);
  bool Finish(bool sync, int* kept);

  // Closes the folder the writer works in.
  void CloseFolder();

  std::string target_;
  int given_folder_ = -1;  // the folder of the second constructor
  std::string given_name_;
  int folder_fd_ = -1;     // the folder the new version goes into, open while the writer works
  std::string name_;       // the file's name in it (links of the target followed)
  std::string temp_;       // the temporary file's name in it
  std::string pending_;
  int fd_ = -1;
  bool failed_ = false;
  bool ready_ = false;  // the temporary file is whole and closed (Ready)
  std::string failure_;
};

// A file that one holder owns for as long as it works on it. The holder locks the file's
// directory against every other holder (each takes the same lock before touching the file)
// and keeps its latest version open, so that a version removed or replaced behind its back is
// noticed, never read as its own.
class HeldFile {
 public:
  enum class ClaimResult { kClaimed, kBusy, kFailed };

  HeldFile() = default;
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Takes the lock for `native_path` without waiting (a claim already held is given up
  // first): kBusy while another holder has it, kFailed when the directory cannot be locked.
  ClaimResult Claim(std::string native_path);
  // Takes for `native_path` the lock that `holder`, a claim of this program on the same
  // directory, holds: both hold it then, and it is given up once neither does (the Release of
  // one leaves the other's). kFailed when the holder holds none or another directory's.
  ClaimResult Share(std::string native_path, const HeldFile& holder);
  bool IsClaimed() const { return lock_fd_ >= 0; }
  // Whether the lock held is that of the directory `native_dir` now names: the same directory
  // object, not merely the same name (a link re-pointed leads elsewhere).
  bool LocksDirectory(const std::string& native_dir) const;
  // The locked directory, open (-1 when none is held): the folder that names resolved in it go
  // through (ResolveName); it stays this holder's.
  int FolderDescriptor() const { return lock_fd_; }
  // Resolves `native_path` (as its readers and writers spell it) to `name` in the locked
  // directory, until this holder gives up its lock (ResolvedNameOf). Nothing without a lock.
  void ResolveName(const std::string& native_path, std::string name);
  // The place this holder resolved `native_path` to (the spelling's key, see ResolvedNameOf).
  bool ResolvedPlaceOf(const std::string& key, ResolvedName& resolved) const;
  const std::string& Path() const { return path_; }

  // Puts `bytes` in place as the file's new version (temporary file and rename, synced only
  // when `sync` is true) and keeps that version open. False on failure (file as it was), with
  // its reason in Failure() (SafeFileWriter::Failure), as after a Claim that failed.
  bool Replace(std::string_view bytes, bool sync);
  const std::string& Failure() const { return failure_; }
  // Whether the file's name still leads to the version this holder put in place last.
  bool IsOwnVersion() const;
  // The held version, whole. False when none is held or it cannot be read.
  bool Read(std::string& bytes) const;
  // Syncs the held version to the disk. False on failure or when none is held.
  bool Sync() const;
  // Takes every write permission bit off the held version, through its descriptor (a link put
  // at its name meanwhile leads nowhere). False on failure or when none is held.
  bool MakeReadOnly() const;
  // Closes the held version and gives up the lock; the file stays where it is.
  void Release();
  // Gives up the lock as Release does, but keeps the locked directory open (unlocked), so that
  // Reclaim locks that very directory again, whatever its name leads to by then.
  void Lend();
  // Takes the lock again on the directory kept open by Lend, through that descriptor, never by
  // its name (a "lock" step): kBusy while another holder has it (still lent then), kFailed when
  // nothing is lent. LocksDirectory then tells whether the name still leads to it.
  ClaimResult Reclaim();

 private:
  std::string path_;
  int lock_fd_ = -1;
  int lent_fd_ = -1;  // the directory kept open, unlocked, while the lock is lent (Lend)
  int file_fd_ = -1;
  std::string failure_;
  // The names resolved in the locked directory: each spelling's key, its name there, and the
  // entry KeyOfFile gave it then.
  struct Resolved {
    std::string key;
    std::string name;
    std::string entry;
  };
  std::vector<Resolved> resolved_;
};

}  // namespace torval
