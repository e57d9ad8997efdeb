// File dialogs, answerable by tests (dialog_answers.h); none changes the current directory.
#pragma once

#include <QFileDialog>
#include <memory>
#include <string_view>

#include "records/fixed_text.h"

namespace torval {

// The one place a file dialog is shown. `file` holds the proposed name on entry and receives
// the chosen full path; `file_title` the name without directory. Returns 1 when a file was
// chosen, 0 when cancelled or when the chosen path does not fit the path width (with a status
// line).
int ShowFileDialog(bool open, PathText& file, PathText& file_title, std::string_view filter,
                   std::string_view title);
// Open dialog in `directory` for names with `extension` ("rec"), offering `description`
// ("Project File (*.rec)") and all files. Chosen: `file_name` := the name without directory,
// `directory` := the chosen file's directory with its final '/'; returns 1. Cancelled:
// `file_name` blank, `directory` unchanged; returns 0.
int AskOpenFileName(PathText& directory, std::string_view description, std::string_view extension,
                    std::string_view title, PathText& file_name);
// Save dialog proposing `path`; chosen: `file_name` := the name, `path` := its directory with
// its final '/'; cancelled: `file_name` blank, `path` unchanged.
int AskSaveFileName(PathText& path, std::string_view description, std::string_view extension,
                    std::string_view title, PathText& file_name);

// A save-style box for a file that is to be made: it accepts a name that does not exist yet
// and does not itself ask about an existing file (the caller does). As AskSaveFileName
// otherwise: chosen, `file_name` := the name and `path` := its directory with its final '/',
// returns 1; cancelled, returns 0 with `path` unchanged.
int AskNewFileName(PathText& path, std::string_view description, std::string_view extension,
                   std::string_view title, PathText& file_name);

// The file dialog those boxes show: an open box (an existing file) or a save box, titled
// `title`, in the folder of `proposed` with its name selected, offering the filters of `filter`
// ("Description (*.ext);;All Files (*)").
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, bool open, const QString& title, const QString& proposed,
                                            const QString& filter, QFileDialog::Options options);

// The file the user chose in an accepted dialog: its first selected file, with the final '/'
// that the name typed into the dialog's name field ended with ("quartz.rec/" names a folder,
// never the file quartz.rec). Empty when none is selected.
QString ChosenFileName(const QFileDialog& dialog);

}  // namespace torval
