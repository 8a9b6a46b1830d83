#pragma once
// Texts that read left to right in every interface language: file names, folder paths, dates,
// sizes. Inside a right-to-left layout the bidirectional algorithm would order their neutral
// characters (".", "_", ":", "-", "/") by the paragraph's direction and scramble them
// ("_OXTRO46.TMP" showing as "OXTRO46.TMP_"); an isolate keeps each a left-to-right run. A run
// that a message wraps would be split at a "/" or "-" and read from the wrong end across the two
// lines: the run is also bound into one unbreakable piece.

#include <QString>

// The text as an unbreakable left-to-right isolate while the interface runs right to left; else
// unchanged.
QString LeftToRightRun(const QString& text);

// A path inside a message that may wrap: one piece no line break splits, so the path moves whole
// to the next line ("recovered into /srv/out", not "/srv/out-" and "de" on two lines), in every
// language; right to left it is also a left-to-right run (LeftToRightRun).
QString UnbrokenRun(const QString& text);

class QComboBox;
class QFileDialog;
class QLabel;

// A label whose whole text is such a run (a path or an address alone, the disk line): laid out
// left to right, and aligned at the interface's reading start. No mark enters the text, so it is
// copied as it is.
void ShowLeftToRight(QLabel* label);
// A combo box of paths (the folder chooser's "look in" list): laid out left to right, its shown
// path and the rows of its list drawn left to right too. Qt's styles draw those texts in the
// application's direction whatever the box's own, and a path of neutral characters alone
// ("/root") would show as "root/".
void ShowLeftToRight(QComboBox* paths);
// A file or folder chooser of Qt's own (not the desktop's): the shown folder, the typed name and
// the name filters ("*.dat") read left to right, the rest of the window in the interface's
// direction. Set up after the dialog's mode and filters, before it is shown.
void ShowLeftToRight(QFileDialog* chooser);
