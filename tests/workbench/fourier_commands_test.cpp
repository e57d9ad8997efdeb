#include "workbench/fourier_commands.h"

#include <filesystem>

#include "workbench/project.h"
#include "workbench_fixture.h"

namespace torval {
namespace {

class StructureViewTest : public test::WorkbenchTest {};

TEST_F(StructureViewTest, TheViewerGetsTheCifFileAsOneArgumentFromAPathWithBlanks) {
  // The fixture's scratch directory is current: the project directory.
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_TRUE(test::WriteFileBytes(here / "%quartz.par", test::ReadFileBytes(test::DataPath("reports/quartz_refined.par"))));
  std::filesystem::create_directory(here / "my viewer");
  const std::filesystem::path viewer = here / "my viewer" / "show cif";
  ASSERT_TRUE(test::WriteFileBytes(viewer, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n"));
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  ASSERT_TRUE(g_project_files.work_file.Assign("%quartz.par"));
  ASSERT_TRUE(g_project_files.base_name.Assign("quartz"));
  ASSERT_TRUE(g_app_settings.viewer_program.Assign(viewer.string()));
  EXPECT_EQ(ShowStructureView(), 3);
  EXPECT_EQ(test::ReadFileBytes(here / "my viewer" / "args"), "%quartz.cif|");
  EXPECT_TRUE(test::ReadFileBytes(here / "%quartz.cif").starts_with("data_global\n"));
}

TEST_F(StructureViewTest, NoViewerStartsWhenTheCifCannotBeWritten) {
  const std::filesystem::path here = std::filesystem::current_path();
  ASSERT_TRUE(test::WriteFileBytes(here / "viewer", "#!/bin/sh\ntouch started\n"));
  std::filesystem::permissions(here / "viewer", std::filesystem::perms::owner_all);
  ASSERT_TRUE(g_project_files.work_file.Assign("%missing.par"));
  ASSERT_TRUE(g_project_files.base_name.Assign("missing"));
  ASSERT_TRUE(g_app_settings.viewer_program.Assign((here / "viewer").string()));
  EXPECT_EQ(ShowStructureView(), 1);
  EXPECT_FALSE(std::filesystem::exists(here / "started"));
}

}  // namespace
}  // namespace torval
