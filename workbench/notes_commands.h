// The commands on the notes window's text: Cut, Copy, Paste and Delete of the Edit notes menu,
// Save Notes and Save Notes As, Print while the notes window is on top, and the About box.
#pragma once

#include <string>

#include "records/fixed_text.h"

class QPrinter;
class QWidget;

namespace torval {

// The notes file: empty until a name is chosen, then the target of every Save Notes.
struct NotesFile {
  PathText path;
  PathText title;  // the name without directory, shown as the notes window's caption
};
extern NotesFile g_notes_file;

// Clipboard commands; Copy and Cut return 1 when the text went to the clipboard (Paste is
// enabled from then on), 0 when there was no selection.
int CopyNotesSelection();
int CutNotesSelection();
void PasteIntoNotes();
void DeleteNotesSelection();

// Save Notes (`ask` false: asks only while no name is known) and Save Notes As (`ask` true).
void SaveNotes(bool ask);
// Writes every line of the notes, each ended by CR LF, through a temporary file renamed over
// `path`; a pending empty line after the last line is not written. Failures are shown in a box
// ("Cannot create file", "I/O error while writing file") and leave an existing file as it was.
// Returns 1 when written.
int WriteNotesFile(const std::string& path);

// The lines of a print job: line_count lines, lines_per_page on a page, the page range from..to
// (from 0: all lines). First and last line (1-based; first > last: nothing to print).
struct PrintLineRange {
  int first = 1;
  int last = 0;
};
PrintLineRange NotesPrintRange(int line_count, int lines_per_page, int from_page, int to_page);

enum class PrintResult { kPrinted, kCancelled, kFailed };
// Prints the notes on `printer` as set up (page range and copy count included), with the
// "Printing..." box owned by `owner`: each copy starts on a new page, lines are not wrapped.
// A failure shows "Printing failed"; the job is closed or abandoned in every case.
PrintResult PrintNotesOn(QPrinter& printer, QWidget* owner);
// Print (593) for the notes: the print dialog, then PrintNotesOn.
void PrintNotes(QWidget* owner);

// The About box (dialog 100); returns its result (1).
int ShowAboutBox();

// Registers Save Notes, Save Notes As, Print, About, Cut, Copy, Paste and Delete.
void RegisterNotesCommands();

}  // namespace torval
