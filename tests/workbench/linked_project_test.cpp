// A project file that is a symbolic link: Update Project writes the new version into the file
// the link leads to and leaves the link in place.
#include <filesystem>
#include <string>

#include "records/record_test_support.h"
#include "workbench/command_dispatch.h"
#include "workbench/dialog_answers.h"
#include "workbench/menu_table.h"
#include "workbench_fixture.h"

namespace torval::test {
namespace {

namespace fs = std::filesystem;

class LinkedProjectTest : public WorkbenchTest {};

TEST_F(LinkedProjectTest, UpdateWritesThroughTheLink) {
  const fs::path store = scratch_ / "store";
  const fs::path project_dir = scratch_ / "quartz";
  fs::create_directory(store);
  fs::create_directory(project_dir);
  const fs::path example = DataPath("../../examples/quartz");
  fs::copy_file(example / "quartz.rec", store / "quartz.rec");
  fs::copy_file(example / "quartz.xy", project_dir / "quartz.xy");
  fs::create_symlink(store / "quartz.rec", project_dir / "quartz.rec");
  const std::string original = ReadFileBytes(store / "quartz.rec");
  {
    AnswererScope answers;
    answers.QueueFileAnswer((project_dir / "quartz.rec").string());
    DispatchMenuCommand(kCmdOpenProject);
    ASSERT_FALSE(g_project_files.project_file.IsBlank());
  }
  const std::string edited = original + "REMK      edited\r\n";
  ASSERT_TRUE(WriteFileBytes(project_dir / "%quartz.par", edited));
  DispatchMenuCommand(kCmdUpdateProject);
  EXPECT_TRUE(NotesHold("Project updated"));
  EXPECT_TRUE(fs::is_symlink(project_dir / "quartz.rec"));
  EXPECT_EQ(ReadFileBytes(store / "quartz.rec"), edited);
  EXPECT_EQ(DirectoryListing(store), "quartz.rec\n");
}

}  // namespace
}  // namespace torval::test
