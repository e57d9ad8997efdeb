#include "records/file_ops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "record_test_support.h"
#include "records/record_table.h"

namespace torval {
namespace {

using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;
using test::Path;

template <int N>
std::string Padded(std::string_view text) {
  std::string s(text);
  s.resize(N, ' ');
  return s;
}

TEST(FileNames, EnsureFileExtension) {
  struct Case {
    const char* path;
    const char* ext_in;
    const char* path_out;
    const char* ext_out;
  };
  const Case cases[] = {
      {"/data/scan", "rec", "/data/scan.rec", "rec"},
      {"scan.dat", "rec", "scan.dat", "dat"},
      {"/my.dir/scan", "rec", "/my.dir/scan.rec", "rec"},   // a dotted directory does not count
      {"\\my.dir\\scan", "rec", "\\my.dir\\scan.rec", "rec"},
      {"/data/scan.", "rec", "/data/scan.", ""},
      {"", "rec", ".rec", "rec"},
      {"/data/scan.v2.rec", "rec", "/data/scan.v2.rec", "rec"},
      {"/data/quartz.xrdml", "rec", "/data/quartz.xrdml", "xrd"},  // cut to the field
      // A path that ends in a separator names a folder, whose name is not extended.
      {"/data/runs/", "rec", "/data/runs/", "rec"},
      {"quartz.rec/", "rec", "quartz.rec/", "rec"},
  };
  for (const Case& c : cases) {
    PathText path = Path(c.path);
    FixedText<3> ext;
    ext.Assign(c.ext_in);
    EXPECT_EQ(EnsureFileExtension(path, ext), 1) << c.path;
    EXPECT_EQ(path.Str(), c.path_out) << c.path;
    EXPECT_EQ(ext.Str(), c.ext_out) << c.path;
  }
  // A four-column extension field with a trailing blank.
  PathText path = Path("scan");
  FixedText<4> ext4;
  ext4.Assign("rec");
  EnsureFileExtension(path, ext4);
  EXPECT_EQ(path.Str(), "scan.rec");
}

TEST(FileNames, EnsureFileExtensionRefusesAPathTooLong) {
  const std::string long_name(258, 'a');
  PathText path = Path(long_name);
  FixedText<3> ext;
  ext.Assign("rec");
  ConsoleCapture console;
  EXPECT_EQ(EnsureFileExtension(path, ext), 0);
  EXPECT_EQ(path.Str(), long_name);
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" Path too long: " + long_name + ".rec"});
}

TEST(FileNames, DirectoryAndBaseName) {
  struct Case {
    const char* path;
    const char* directory;
    const char* base;
  };
  const Case cases[] = {
      {"/data/scan.rec", "/data/", "scan"},
      {"/data/scan.v2.rec", "/data/", "scan.v2"},  // cut at the name's last '.'
      {"/runs.2024/scan.v1.rec", "/runs.2024/", "scan.v1"},
      {"/runs.2024/scan", "/runs.2024/", "scan"},
      {"/data/.scan.rec", "/data/", ".scan"},
      {"data\\scan.rec", "data\\", "scan"},
      {"scan.rec", "", "scan"},
      {"C:scan.rec", "", "C:scan"},  // no drive letters: ':' is an ordinary character
      {"/data/", "/data/", ""},
      {"scan", "", "scan"},
      {"/data/.hidden", "/data/", ""},
      {"/my.dir/%quartz.par", "/my.dir/", "%quartz"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const PathText path = Path(c.path);
    PathText directory = Path("junk");
    PathText base = Path("junk");
    GetDirectoryPart(path, directory);
    GetBaseName(path, base);
    EXPECT_EQ(directory.Str(), c.directory) << c.path;
    EXPECT_EQ(base.Str(), c.base) << c.path;
  }
  FixedText<4> narrow;
  GetBaseName(Path("/d/quartz.rec"), narrow);
  EXPECT_EQ(narrow.Str(), "quar");
}

TEST(FileNames, PrefixDirectory) {
  struct Case {
    const char* name;
    const char* directory;
    const char* result;
  };
  const Case cases[] = {
      {"scan.dat", "/data/", "/data/scan.dat"},
      {"scan.dat", "/data", "/data/scan.dat"},
      {"scan.dat", "/data//", "/data//scan.dat"},  // only one separator dropped
      {"/x/scan.dat", "/data", "/x/scan.dat"},
      {"\\x\\scan.dat", "/data", "\\x\\scan.dat"},  // absolute: unchanged
      {"sub\\scan.dat", "/data", "/data/sub/scan.dat"},
      {"scan.dat", "\\data\\", "/data/scan.dat"},
      {"scan.dat", "/", "/scan.dat"},
      {"scan.dat", "", "scan.dat"},
      {"", "/data", "/data/"},
  };
  for (const Case& c : cases) {
    PathText name = Path(c.name);
    EXPECT_EQ(PrefixDirectory(name, Path(c.directory)), 1) << c.name << " in " << c.directory;
    EXPECT_EQ(name.Str(), c.result) << c.name << " in " << c.directory;
  }
  const std::string dir = "/" + std::string(250, 'd');
  PathText name = Path("scan.dat.long");
  ConsoleCapture console;
  EXPECT_EQ(PrefixDirectory(name, dir), 0);
  EXPECT_EQ(name.Str(), "scan.dat.long");
  EXPECT_EQ(console.Lines(), std::vector<std::string>{" Path too long: " + dir + "/scan.dat.long"});
}

TEST(FileOperations, AppendTextFile) {
  struct Case {
    const char* name;
    std::string target;
    std::string source;
    int result;
    std::string after;
  };
  const Case cases[] = {
      {"CR LF target", "CELL      1\r\n", "PEAK 1  \r\n\r\nPEAK 3\r\n", 3, "CELL      1\r\nPEAK 1\r\n\r\nPEAK 3\r\n"},
      {"LF target", "CELL      1\n", "PEAK 1\nPEAK 2", 2, "CELL      1\nPEAK 1\nPEAK 2\n"},
      {"last line without end", "CELL      1\r\nSCAL      1", "PEAK 1\n", 1,
       "CELL      1\r\nSCAL      1\r\nPEAK 1\r\n"},
      {"empty target", "", "PEAK 1\n", 1, "PEAK 1\r\n"},
      {"empty source", "CELL      1\r\n", "", 0, "CELL      1\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "p.par", c.target));
    ASSERT_TRUE(WriteFileBytes(dir / "p.prm", c.source));
    ConsoleCapture console;
    EXPECT_EQ(AppendTextFile((dir / "p.prm").string(), (dir / "p.par").string()), c.result) << c.name;
    EXPECT_EQ(ReadFileBytes(dir / "p.par"), c.after) << c.name;
    EXPECT_EQ(console.Text(), "") << c.name;
    EXPECT_EQ(test::DirectoryListing(dir.path()), "p.par\np.prm\n") << c.name;
  }
}

TEST(FileOperations, AppendTextFileFailures) {
  ScratchDir dir;
  const auto source = dir / "p.prm";
  const auto target = dir / "p.par";
  ASSERT_TRUE(WriteFileBytes(source, "PEAK 1\r\n"));
  ConsoleCapture console;
  EXPECT_EQ(AppendTextFile(source.string(), target.string()), 0);  // a missing target is not made
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(AppendTextFile((dir / "none.prm").string(), source.string()), 0);
  ASSERT_TRUE(WriteFileBytes(target, "CELL      1\r\n"));
  ASSERT_TRUE(WriteFileBytes(source, std::string(261, 'x') + "\r\n"));  // refused, never cut
  EXPECT_EQ(AppendTextFile(source.string(), target.string()), 0);
  // A write that fails gives the system's reason.
  std::string peaks;
  for (int i = 0; i < 40; ++i) peaks += std::string(50, 'p') + "\r\n";
  ASSERT_TRUE(WriteFileBytes(source, peaks));
  ASSERT_TRUE(WriteFileBytes(target, std::string(200, 'c') + "\r\n"));
  {
    test::FileSizeLimit limit(1000);
    EXPECT_EQ(AppendTextFile(source.string(), target.string()), 0);
  }
  const std::vector<std::string> want = {
      " error opening " + target.string(),
      " error opening " + (dir / "none.prm").string(),
      " error appending " + source.string() + ": line longer than 260 characters",
      " error writing " + target.string() + ": File too large",
  };
  EXPECT_EQ(console.Lines(), want);
  EXPECT_EQ(ReadFileBytes(target), std::string(200, 'c') + "\r\n");
}

TEST(FileOperations, CopyAndDelete) {
  ScratchDir dir;
  const auto source = dir / "p.par";
  const auto target = dir / "p.bck";
  const std::string bytes = std::string("CELL\t1\r\n\0\xff", 10) + std::string(200000, 'q');
  ASSERT_TRUE(WriteFileBytes(source, bytes));
  ASSERT_TRUE(WriteFileBytes(target, "older"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  EXPECT_EQ(CopyFileOver(Path(source.string()), Path(target.string())), 1);
  EXPECT_EQ(ReadFileBytes(target), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(CopyFileOver(source.string(), (dir / "new.par").string()), 1);
  EXPECT_EQ(ReadFileBytes(dir / "new.par"), bytes);
  EXPECT_EQ(test::DirectoryListing(dir.path()), "new.par\np.bck\np.par\n");

  EXPECT_EQ(DeleteFileByName(Path(target.string())), 1);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(DeleteFileByName(target.string()), 0);
  EXPECT_EQ(DeleteFileByName(""), 0);
}

TEST(FileOperations, FailedCopyLeavesTheTargetAsItWas) {
  ScratchDir dir;
  const auto source = dir / "p.par";
  const auto target = dir / "p.bck";
  ASSERT_TRUE(WriteFileBytes(source, std::string(5000, 's')));
  ASSERT_TRUE(WriteFileBytes(target, "the old backup"));
  std::filesystem::create_directory(dir / "sub");
  ConsoleCapture console;
  EXPECT_EQ(CopyFileOver((dir / "none").string(), target.string()), 0);
  EXPECT_EQ(CopyFileOver(source.string(), (dir / "nodir" / "x").string()), 0);
  EXPECT_EQ(CopyFileOver(source.string(), (dir / "sub").string()), 0);  // a directory is not replaced
  int copied = 0;
  {
    test::FileSizeLimit limit(1000);
    copied = CopyFileOver(source.string(), target.string());
  }
  EXPECT_EQ(copied, 0);
  const std::vector<std::string> want = {
      " error opening " + (dir / "none").string(),
      " error writing " + (dir / "nodir" / "x").string() + ": No such file or directory",
      " error writing " + (dir / "sub").string() + ": it is a folder",
      " error writing " + target.string() + ": File too large",
  };
  EXPECT_EQ(console.Lines(), want);
  EXPECT_EQ(ReadFileBytes(target), "the old backup");
  EXPECT_EQ(test::DirectoryListing(dir.path()), "p.bck\np.par\nsub\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

// The same file under its own name, another spelling of it and a hard link: never copied onto
// itself, and left whole.
TEST(FileOperations, CopyOntoTheSameFileIsRefused) {
  ScratchDir dir;
  const auto source = dir / "p.rec";
  ASSERT_TRUE(WriteFileBytes(source, "TITL      KEEP\r\n"));
  std::filesystem::create_hard_link(source, dir / "link.rec");
  ConsoleCapture console;
  for (const std::string& target : {source.string(), (dir / "." / "p.rec").string(), (dir / "link.rec").string()}) {
    EXPECT_EQ(CopyFileOver(source.string(), target), 0) << target;
  }
  EXPECT_EQ(console.Lines().size(), 3u);
  EXPECT_EQ(console.Lines()[0], " cannot copy " + source.string() + " onto itself");
  EXPECT_EQ(ReadFileBytes(source), "TITL      KEEP\r\n");
  EXPECT_EQ(test::DirectoryListing(dir.path()), "link.rec\np.rec\n");
}

// Lines are cut while they are read: the rest of a long line is skipped, not held.
TEST(FileOperations, ReadLineCutKeepsTheFirstCharactersOfEachLine) {
  const std::string huge(1000000, 'x');
  std::istringstream in("short\r\n" + huge + "\r\nab\r\n" + std::string(80, 'y') + "\r\nlast");
  std::string line;
  const std::vector<std::string> expected = {"short", std::string(80, 'x'), "ab", std::string(80, 'y'), "last"};
  for (const std::string& want : expected) {
    ASSERT_TRUE(ReadLineCut(in, line, 80));
    EXPECT_EQ(line, want);
    EXPECT_LE(line.capacity(), 1000u);  // never grown to the long line
  }
  EXPECT_FALSE(ReadLineCut(in, line, 80));
}

// A device or a FIFO is no file to read: refused at once with a line, never waited on.
TEST(FileOperations, NonRegularFilesAreRefused) {
  ConsoleCapture console;
  test::ScratchDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    console.Clear();
    EXPECT_FALSE(IsRegularFile(path)) << path;
    EXPECT_EQ(console.Lines(), std::vector<std::string>{" Not a regular file: " + path});
    EXPECT_EQ(LoadRecordFile(path), kRecordFileUnreadable) << path;
    EXPECT_EQ(CopyFileOver(path, (dir.path() / "copy").string()), 0) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "copy"));
  const std::string plain = (dir.path() / "plain").string();
  ASSERT_TRUE(test::WriteFileBytes(plain, "a\r\n"));
  console.Clear();
  EXPECT_TRUE(IsRegularFile(plain));
  EXPECT_TRUE(console.Lines().empty());
}

// A child that starts writing `target` and stops before its commit, holding its temporary file;
// the parent is told through a pipe once the temporary file exists.
pid_t StartWriterThatHangs(const std::string& target) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    SafeFileWriter writer(target);
    const bool ok = writer.Open() && writer.Write("half of a new version");
    const char c = ok ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  const bool told = pid > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
  ::close(ready[0]);
  if (pid > 0 && !told) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// Child processes that are killed when the test ends, however it ends.
class Children {
 public:
  ~Children() {
    for (pid_t pid : pids_) Kill(pid);
  }
  pid_t Add(pid_t pid) {
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }
  // Kills the child and waits for its end; true when it is gone.
  bool Kill(pid_t pid) {
    const auto it = std::find(pids_.begin(), pids_.end(), pid);
    if (it == pids_.end()) return false;
    pids_.erase(it);
    return ::kill(pid, SIGKILL) == 0 && ::waitpid(pid, nullptr, 0) == pid;
  }

 private:
  std::vector<pid_t> pids_;
};

// The hidden temporary files in a directory (names beginning with ".").
std::vector<std::string> HiddenFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// A writer killed in the middle leaves its temporary file; the next write of the same file
// removes it, while the temporary file of a writer still at work, and those of other files,
// stay.
TEST(FileOperations, TemporaryFilesOfKilledWritersAreRemoved) {
  ScratchDir dir;
  const std::string target = (dir.path() / "p.par").string();
  const std::string other = (dir.path() / "q.par").string();
  ASSERT_TRUE(WriteFileBytes(target, "old\r\n"));
  Children children;
  const pid_t working = children.Add(StartWriterThatHangs(target));
  const pid_t killed = children.Add(StartWriterThatHangs(target));
  const pid_t other_killed = children.Add(StartWriterThatHangs(other));
  ASSERT_GT(working, 0);
  ASSERT_GT(killed, 0);
  ASSERT_GT(other_killed, 0);
  ASSERT_TRUE(children.Kill(killed));
  ASSERT_TRUE(children.Kill(other_killed));
  ASSERT_EQ(HiddenFiles(dir.path()).size(), 3u);

  SafeFileWriter writer(target);
  ASSERT_TRUE(writer.Open());
  ASSERT_TRUE(writer.Write("new\r\n"));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadFileBytes(target), "new\r\n");
  std::vector<std::string> after = HiddenFiles(dir.path());
  std::sort(after.begin(), after.end());
  const std::string killed_name = ".p.par.tmp" + std::to_string(killed) + ".";
  const std::string working_name = ".p.par.tmp" + std::to_string(working) + ".";
  ASSERT_EQ(after.size(), 2u);  // the working writer's and the other file's
  for (const std::string& name : after) {
    EXPECT_NE(name.rfind(killed_name, 0), 0u) << name;
    EXPECT_TRUE(name.rfind(working_name, 0) == 0 || name.rfind(".q.par.tmp", 0) == 0) << name;
  }

  // With the working writer killed as well, a sweep of the whole directory leaves nothing.
  ASSERT_TRUE(children.Kill(working));
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path().string()), 2);
  EXPECT_TRUE(HiddenFiles(dir.path()).empty());
  EXPECT_EQ(test::DirectoryListing(dir.path()), "p.par\n");
}

// Names only like a temporary file's, and a link or directory of that form, are never removed.
TEST(FileOperations, OnlyTemporaryFilesOfDeadWritersAreRemoved) {
  ScratchDir dir;
  const std::vector<std::string> kept = {".p.par.tmp", ".p.par.tmpx.1", ".p.par.tmp99999999.", ".tmp99999999.1",
                                         "p.par.tmp99999999.1", ".p.par.tmp99999999.1x"};
  for (const std::string& name : kept) ASSERT_TRUE(WriteFileBytes(dir / name, "x"));
  std::filesystem::create_directory(dir / ".d.tmp99999999.1");
  std::filesystem::create_symlink(dir / "p.par.tmp", dir / ".l.tmp99999999.1");
  ASSERT_TRUE(WriteFileBytes(dir / ".p.par.tmp99999999.7", "x"));  // no such process
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path().string(), "p.par"), 1);
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path().string()), 0);
  EXPECT_EQ(HiddenFiles(dir.path()).size(), kept.size() + 1);  // the link and directory; one name is not hidden
}

// A link is written through: the file it leads to gets the new version, the link stays a link,
// and a new file is made where a dangling link points.
TEST(FileOperations, WritesFollowSymbolicLinks) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "real");
  const auto real = dir / "real" / "p.par";
  ASSERT_TRUE(WriteFileBytes(real, "old\r\n"));
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink("real/p.par", dir / "link.par");
  std::filesystem::create_symlink("link.par", dir / "link2.par");
  for (const char* name : {"link.par", "link2.par"}) {
    SafeFileWriter writer((dir / name).string());
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write(std::string("new ") + name));
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    EXPECT_EQ(ReadFileBytes(real), std::string("new ") + name);
  }
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(CopyFileOver((dir / "real" / "p.par").string(), (dir / "copy.par").string()), 1);
  EXPECT_EQ(CopyFileOver((dir / "copy.par").string(), (dir / "link.par").string()), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.par"));
  EXPECT_EQ(AppendTextFile((dir / "copy.par").string(), (dir / "link.par").string()), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.par"));
  EXPECT_EQ(ReadFileBytes(real), "new link2.par\r\nnew link2.par\r\n");
  EXPECT_EQ(test::DirectoryListing(dir / "real"), "p.par\n");

  std::filesystem::create_symlink("real/fresh.par", dir / "dangling.par");
  EXPECT_EQ(CopyFileOver((dir / "copy.par").string(), (dir / "dangling.par").string()), 1);
  EXPECT_EQ(ReadFileBytes(dir / "real" / "fresh.par"), "new link2.par");
  // A loop of links is refused, and left as it was.
  std::filesystem::create_symlink("loop2", dir / "loop1");
  std::filesystem::create_symlink("loop1", dir / "loop2");
  SafeFileWriter looped((dir / "loop1").string());
  EXPECT_FALSE(looped.Open());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "loop1"));
}

// Only a regular file is replaced: a FIFO (as a device would be) stays what it is, also
// behind a link, and no temporary file is left beside it.
TEST(FileOperations, WriterReplacesOnlyARegularFile) {
  ScratchDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir / "link");
  std::filesystem::create_directory(dir / "sub");
  for (const char* name : {"fifo", "link", "sub"}) {
    SafeFileWriter writer((dir / name).string());
    EXPECT_FALSE(writer.Open()) << name;
    EXPECT_FALSE(writer.Commit()) << name;
  }
  EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
  EXPECT_EQ(test::DirectoryListing(dir.path()), "fifo\nlink\nsub\n");
}

// A file without write permission is never replaced, named directly or through a link, whoever
// runs the program; one that may be written still is.
TEST(FileOperations, WriterNeverReplacesAReadOnlyFile) {
  ScratchDir dir;
  const auto locked = dir / "locked.par";
  ASSERT_TRUE(WriteFileBytes(locked, "TITL      kept\r\n"));
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  std::filesystem::create_symlink("locked.par", dir / "link.par");
  ConsoleCapture console;
  std::size_t lines = 0;
  for (const char* name : {"locked.par", "link.par"}) {
    EXPECT_FALSE(WriteWholeFile((dir / name).string(), "TITL      new\r\n")) << name;
    ASSERT_EQ(console.Lines().size(), ++lines) << name;
    EXPECT_EQ(console.Lines().back(), " " + (dir / name).string() + " is read-only; left as it is");
  }
  EXPECT_EQ(ReadFileBytes(locked), "TITL      kept\r\n");
  EXPECT_EQ(test::DirectoryListing(dir.path()), "link.par\nlocked.par\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
  EXPECT_TRUE(WriteWholeFile(locked.string(), "TITL      new\r\n"));
}

// One holder at a time per directory; the holder reads only its own version of the file.
TEST(FileOperations, HeldFileBelongsToOneHolder) {
  test::ScratchDir dir;
  const std::string path = (dir.path() / "%par.tmp").string();
  HeldFile first;
  HeldFile second;
  ASSERT_EQ(first.Claim(path), HeldFile::ClaimResult::kClaimed);
  EXPECT_EQ(second.Claim(path), HeldFile::ClaimResult::kBusy);
  EXPECT_EQ(second.Claim((dir.path() / "other.tmp").string()), HeldFile::ClaimResult::kBusy);  // same directory
  std::string bytes;
  EXPECT_FALSE(first.IsOwnVersion());  // nothing written yet
  ASSERT_TRUE(first.Replace("one\r\n", false));
  ASSERT_TRUE(first.Replace("two\r\n", false));
  EXPECT_TRUE(first.IsOwnVersion());
  ASSERT_TRUE(first.Read(bytes));
  EXPECT_EQ(bytes, "two\r\n");
  EXPECT_EQ(test::ReadFileBytes(path), "two\r\n");
  // Another file put under the name is not the holder's, even with the same bytes.
  std::filesystem::remove(path);
  ASSERT_TRUE(test::WriteFileBytes(path, "two\r\n"));
  EXPECT_FALSE(first.IsOwnVersion());
  first.Release();
  EXPECT_EQ(second.Claim(path), HeldFile::ClaimResult::kClaimed);
  EXPECT_EQ(test::ReadFileBytes(path), "two\r\n");  // released, not removed
  EXPECT_EQ(first.Claim((dir.path() / "missing" / "x").string()), HeldFile::ClaimResult::kFailed);
}

// A holder shares its lock with a claim of the same directory in this program: the lock stays
// while either holds it, and others are kept out until both have given it up.
TEST(FileOperations, HeldFileSharesItsLockWithinTheProgram) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  const std::string path = (dir.path() / "%par.tmp").string();
  HeldFile batch;
  HeldFile run;
  HeldFile other;
  EXPECT_EQ(run.Share(path, batch), HeldFile::ClaimResult::kFailed);  // nothing held to share
  ASSERT_EQ(batch.Claim(path), HeldFile::ClaimResult::kClaimed);
  EXPECT_EQ(run.Share((dir.path() / "sub" / "%par.tmp").string(), batch), HeldFile::ClaimResult::kFailed);
  ASSERT_EQ(run.Share(path, batch), HeldFile::ClaimResult::kClaimed);
  ASSERT_TRUE(run.Replace("run\r\n", false));
  run.Release();
  EXPECT_EQ(other.Claim(path), HeldFile::ClaimResult::kBusy);  // the batch holds it still
  ASSERT_EQ(run.Share(path, batch), HeldFile::ClaimResult::kClaimed);
  batch.Release();
  EXPECT_EQ(other.Claim(path), HeldFile::ClaimResult::kBusy);  // the run holds it still
  run.Release();
  EXPECT_EQ(other.Claim(path), HeldFile::ClaimResult::kClaimed);
}

// One entry of one directory, however the path reaches it (another spelling, a link to its
// folder or to the file); two hard links of a file are two entries.
TEST(FileOperations, SameDirectoryEntryFollowsLinksButNotHardLinks) {
  test::ScratchDir dir;
  namespace fs = std::filesystem;
  fs::create_directory(dir.path() / "d");
  fs::create_directory(dir.path() / "e");
  ASSERT_TRUE(test::WriteFileBytes(dir.path() / "d" / "p1.rec", "TITL      p1\r\n"));
  ASSERT_TRUE(test::WriteFileBytes(dir.path() / "d" / "p2.rec", "TITL      p1\r\n"));
  fs::create_directory_symlink("d", dir.path() / "d2");
  fs::create_symlink("p1.rec", dir.path() / "d" / "link.rec");
  fs::create_hard_link(dir.path() / "d" / "p1.rec", dir.path() / "d" / "h1.rec");
  fs::create_hard_link(dir.path() / "d" / "p1.rec", dir.path() / "e" / "p1.rec");
  const std::string p1 = (dir.path() / "d" / "p1.rec").string();
  const struct {
    std::string other;
    bool same;
  } cases[] = {
      {p1, true},
      {(dir.path() / "d" / "." / "p1.rec").string(), true},
      {(dir.path() / "e" / ".." / "d" / "p1.rec").string(), true},
      {(dir.path() / "d2" / "p1.rec").string(), true},
      {(dir.path() / "d" / "link.rec").string(), true},
      {(dir.path() / "d" / "h1.rec").string(), false},
      {(dir.path() / "e" / "p1.rec").string(), false},
      {(dir.path() / "d" / "p2.rec").string(), false},
      {(dir.path() / "d" / "missing.rec").string(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameDirectoryEntry(p1, c.other), c.same) << c.other;
    EXPECT_EQ(SameDirectoryEntry(c.other, p1), c.same) << c.other;
  }
}


// A folder moved away and another made in its place, or a link re-pointed, between a writer's
// Open and its Commit: the new version lands in the folder the writer opened, nothing in the
// other, and no temporary file stays anywhere.
TEST(FileOperations, AWriteStaysInTheFolderItOpened) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const struct {
    const char* target;
    std::function<void()> change;
    const char* written;  // where the new version lands
    const char* other;    // the folder the name leads to after the change
  } cases[] = {
      {"sub/f.out",
       [&] {
         fs::rename(dir / "sub", dir / "sub.old");
         fs::create_directory(dir / "sub");
       },
       "sub.old", "sub"},
      {"lnk/f.out",
       [&] {
         fs::remove(dir / "lnk");
         fs::create_directory_symlink("B", dir / "lnk");
       },
       "A", "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    for (const char* folder : {"sub", "A", "B"}) fs::create_directory(dir / folder);
    fs::create_directory_symlink("A", dir / "lnk");
    SafeFileWriter writer((dir / c.target).string());
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write("listing\n"));
    c.change();
    ASSERT_TRUE(writer.Commit()) << writer.Failure();
    EXPECT_EQ(test::DirectoryListing(dir / c.written), "f.out\n");
    EXPECT_EQ(ReadFileBytes(dir / c.written / "f.out"), "listing\n");
    EXPECT_TRUE(fs::is_empty(dir / c.other));
    for (const char* folder : {"sub", "sub.old", "lnk"}) fs::remove_all(dir / folder);
    for (const char* folder : {"A", "B"}) fs::remove_all(dir / folder);
  }
}

// A name resolved once is written and read in its folder, whatever the name leads to later;
// once the lock that resolved it is given up, its descriptor closed and the number taken by
// another folder, the name is written where it leads again, never into that folder.
TEST(FileOperations, AResolvedNameGoesThroughItsFolderUntilItsLockEnds) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  for (const char* folder : {"A", "B", "C"}) fs::create_directory(dir / folder);
  fs::create_directory_symlink("A", dir / "lnk");
  const std::string name = (dir / "lnk" / "p.rec").string();
  HeldFile held;
  ASSERT_EQ(held.Claim((dir / "A" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  held.ResolveName(name, "p.rec");
  ASSERT_TRUE(WriteWholeFile(name, "first\r\n"));
  EXPECT_TRUE(StillLeadsWhereResolved(name));
  fs::remove(dir / "lnk");
  fs::create_directory_symlink("B", dir / "lnk");
  EXPECT_FALSE(StillLeadsWhereResolved(name));
  ASSERT_TRUE(WriteWholeFile(name, "second\r\n"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(name, bytes));
  EXPECT_EQ(bytes, "second\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "A" / "p.rec"), "second\r\n");
  EXPECT_TRUE(fs::is_empty(dir / "B"));

  const int number = held.FolderDescriptor();
  held.Release();
  const int reopened = ::open((dir / "C").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(reopened, number) << "the descriptor's number was not taken again";
  ASSERT_TRUE(WriteWholeFile(name, "third\r\n"));
  ::close(reopened);
  EXPECT_EQ(ReadFileBytes(dir / "B" / "p.rec"), "third\r\n");
  EXPECT_TRUE(fs::is_empty(dir / "C"));
  EXPECT_EQ(ReadFileBytes(dir / "A" / "p.rec"), "second\r\n");
}

// Who resolved a name keeps it: another spelling of the name ("." parts, doubled separators) is
// the same name; a second holder that resolves the same spelling and gives up its lock leaves
// the first one's in place; a link to a file re-pointed to another file of the same folder no
// longer leads where it was resolved, and the name is still read and told as the file it was
// resolved to (SameFile), until the lock is given up.
TEST(FileOperations, AResolvedNameIsItsHoldersWhateverItsSpelling) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  for (const char* folder : {"A", "B"}) fs::create_directory(dir / folder);
  ASSERT_TRUE(WriteFileBytes(dir / "A" / "p.rec", "TITL      p\r\n"));
  ASSERT_TRUE(WriteFileBytes(dir / "A" / "q.rec", "TITL      q\r\n"));
  fs::create_symlink("A/p.rec", dir / "sl.rec");
  const std::string name = (dir / "sl.rec").string();
  HeldFile batch;
  ASSERT_EQ(batch.Claim((dir / "A" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  batch.ResolveName(name, "p.rec");
  {
    HeldFile run;
    ASSERT_EQ(run.Claim((dir / "B" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
    run.ResolveName(dir.path().string() + "/./sl.rec", "x.out");
    ResolvedName place;
    ASSERT_TRUE(ResolvedNameOf(dir.path().string() + "//sl.rec", place));
    EXPECT_EQ(place.name, "x.out");
  }
  ResolvedName place;
  ASSERT_TRUE(ResolvedNameOf(dir.path().string() + "/./sl.rec", place));
  EXPECT_EQ(place.folder, batch.FolderDescriptor());
  EXPECT_EQ(place.name, "p.rec");
  EXPECT_TRUE(StillLeadsWhereResolved(name));
  fs::remove(dir / "sl.rec");
  fs::create_symlink("A/q.rec", dir / "sl.rec");
  EXPECT_FALSE(StillLeadsWhereResolved(name));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(name, bytes));
  EXPECT_EQ(bytes, "TITL      p\r\n");
  const std::string p = (dir / "A" / "p.rec").string();
  const std::string q = (dir / "A" / "q.rec").string();
  EXPECT_TRUE(SameFile(name, p));
  EXPECT_FALSE(SameFile(name, q));
  batch.Release();
  EXPECT_FALSE(ResolvedNameOf(name, place));
  EXPECT_TRUE(SameFile(name, q));
}

// In the folder a name was resolved in, the entry is taken as it stands, no link followed: a
// link put there is neither read nor written through, and what it leads to stays as it was.
TEST(FileOperations, AResolvedNameFollowsNoLinkPutInItsPlace) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  fs::create_directory(dir / "A");
  ASSERT_TRUE(WriteFileBytes(dir / "victim.txt", "notes\n"));
  const std::string name = (dir / "A" / "p.rec").string();
  HeldFile held;
  ASSERT_EQ(held.Claim((dir / "A" / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  held.ResolveName(name, "p.rec");
  fs::create_symlink("../victim.txt", dir / "A" / "p.rec");
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(name, bytes));
  EXPECT_LT(OpenRegularFile(name), 0);
  SafeFileWriter writer(name);
  EXPECT_FALSE(writer.Open());
  EXPECT_EQ(writer.Failure(), "a symbolic link was put in its place");
  EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), "notes\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "A" / "p.rec")));
}

// The number of descriptors this process holds open.
int OpenDescriptors() {
  namespace fs = std::filesystem;
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A commit leaves no descriptor open behind it, whether the writer lives on or hands the new
// file over (then exactly that one), and the folder's sync after the rename leaves none either;
// a held file keeps only its lock and its version. Its mode is changed through the version it
// holds: a link put at its name meanwhile leads to a file that stays writable.
TEST(FileOperations, CommitsLeaveNoDescriptorOpenAndTheModeChangesThroughTheHeldFile) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const int before = OpenDescriptors();
  {
    SafeFileWriter writer((dir / "a.txt").string());
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write("a\n"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(OpenDescriptors(), before);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write("b\n"));
    int kept = -1;
    ASSERT_TRUE(writer.CommitKeepingOpen(true, kept));
    EXPECT_EQ(OpenDescriptors(), before + 1);
    ::close(kept);
    EXPECT_EQ(OpenDescriptors(), before);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Ready());
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(OpenDescriptors(), before);
  }
  EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "");

  ASSERT_TRUE(WriteFileBytes(dir / "victim.txt", "notes\n"));
  HeldFile held;
  ASSERT_EQ(held.Claim((dir / "%par.tmp").string()), HeldFile::ClaimResult::kClaimed);
  ASSERT_TRUE(held.Replace("SCAL      1.0\r\n", true));
  ASSERT_TRUE(held.Replace("SCAL      2.0\r\n", false));
  EXPECT_EQ(OpenDescriptors(), before + 2);
  SetFileStepHook([&](std::string_view step, const std::string&) {
    if (step != "mode") return;
    fs::rename(dir / "%par.tmp", dir / "held.tmp");
    fs::create_symlink("victim.txt", dir / "%par.tmp");
  });
  const bool made = held.MakeReadOnly();
  SetFileStepHook({});
  EXPECT_TRUE(made);
  EXPECT_NE(fs::status(dir / "victim.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  EXPECT_EQ(fs::status(dir / "held.tmp").permissions() & write, fs::perms::none);
  held.Release();
  EXPECT_EQ(OpenDescriptors(), before);
}

// A lock lent (Lend) is free for another holder, and is taken back (Reclaim) on the very
// directory lent, through the descriptor kept of it: renamed away and another made under its
// name, the moved one is locked again and the new one stays free; LocksDirectory tells the name
// leads elsewhere. A holder that lent nothing takes nothing back; no descriptor stays open.
TEST(FileOperations, ALentLockIsTakenBackOnTheDirectoryLent) {
  namespace fs = std::filesystem;
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "p");
  const std::string path = (dir.path() / "p" / "%par.tmp").string();
  const int before = OpenDescriptors();
  HeldFile held;
  HeldFile other;
  EXPECT_EQ(held.Reclaim(), HeldFile::ClaimResult::kFailed);
  ASSERT_EQ(held.Claim(path), HeldFile::ClaimResult::kClaimed);
  held.Lend();
  EXPECT_FALSE(held.IsClaimed());
  ASSERT_EQ(other.Claim(path), HeldFile::ClaimResult::kClaimed);
  EXPECT_EQ(held.Reclaim(), HeldFile::ClaimResult::kBusy);
  other.Release();
  ASSERT_EQ(held.Reclaim(), HeldFile::ClaimResult::kClaimed);
  EXPECT_TRUE(held.LocksDirectory((dir.path() / "p").string()));
  EXPECT_EQ(other.Claim(path), HeldFile::ClaimResult::kBusy);

  held.Lend();
  fs::rename(dir.path() / "p", dir.path() / "moved");
  fs::create_directory(dir.path() / "p");
  ASSERT_EQ(held.Reclaim(), HeldFile::ClaimResult::kClaimed);
  EXPECT_FALSE(held.LocksDirectory((dir.path() / "p").string()));
  EXPECT_TRUE(held.LocksDirectory((dir.path() / "moved").string()));
  EXPECT_EQ(other.Claim((dir.path() / "moved" / "%par.tmp").string()), HeldFile::ClaimResult::kBusy);
  EXPECT_EQ(other.Claim(path), HeldFile::ClaimResult::kClaimed);
  other.Release();
  held.Lend();
  held.Release();
  EXPECT_EQ(held.Reclaim(), HeldFile::ClaimResult::kFailed);
  EXPECT_EQ(OpenDescriptors(), before);
}

// The one rule for "the same file": one existing file object under any name, link, hard link or
// mount; where no file stands, one entry, a dangling link's too. A loop of links is no name a
// file can take.
TEST(FileOperations, SameFileByObjectOrByTheEntryAWriteReplaces) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  fs::create_directory(dir / "d");
  ASSERT_TRUE(WriteFileBytes(dir / "d" / "p.rec", "TITL      p\r\n"));
  ASSERT_TRUE(WriteFileBytes(dir / "d" / "o.rec", "TITL      p\r\n"));
  fs::create_hard_link(dir / "d" / "p.rec", dir / "h.rec");
  fs::create_symlink("d/p.rec", dir / "l.rec");
  fs::create_symlink("d/q.rec", dir / "lq.rec");
  fs::create_symlink("lq.rec", dir / "llq.rec");
  fs::create_directory_symlink("d", dir / "d2");
  fs::create_symlink("loop.rec", dir / "loop.rec");
  const auto at = [&](const char* name) { return (dir / name).string(); };
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"d/p.rec", "h.rec", true},        {"d/p.rec", "l.rec", true},      {"d/p.rec", "d2/../d/p.rec", true},
      {"d/p.rec", "d/o.rec", false},     {"d/q.rec", "lq.rec", true},     {"d/q.rec", "llq.rec", true},
      {"d/q.rec", "d2/q.rec", true},     {"d/q.rec", "d/./q.rec", true},  {"d/q.rec", "d/r.rec", false},
      {"lq.rec", "d/p.rec", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFile(at(c.a), at(c.b)), c.same) << c.a << " " << c.b;
    EXPECT_EQ(SameFile(at(c.b), at(c.a)), c.same) << c.b << " " << c.a;
  }
  EXPECT_TRUE(IsLinkLoop(at("loop.rec")));
  EXPECT_TRUE(IsLinkLoop(at("loop.rec") + "/x.rec"));
  EXPECT_FALSE(IsLinkLoop(at("lq.rec")));
  EXPECT_FALSE(IsLinkLoop(at("d/p.rec")));
  EXPECT_FALSE(IsMountedFile(at("h.rec")));
  EXPECT_FALSE(IsMountedFile(at("d/p.rec")));

  // A file that a bind mount shows at a second path is a mounted file there, a hard link
  // elsewhere or not.
  ASSERT_TRUE(WriteFileBytes(dir / "m.rec", ""));
  if (::mount(at("d/p.rec").c_str(), at("m.rec").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
  }
  EXPECT_TRUE(IsMountedFile(at("m.rec")));
  EXPECT_TRUE(SameFile(at("m.rec"), at("h.rec")));
  EXPECT_FALSE(IsMountedFile(at("h.rec")));
  ::umount(at("m.rec").c_str());
}

}  // namespace
}  // namespace torval
