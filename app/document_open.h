// Every way a document window comes into being goes through the main
// window: a path (command line, later start, drop, recent files, the open
// dialog), an event file for playback, a new empty document, the clipboard's
// picture. The file's kind picks the reader; every file read is outside
// input and a reader's failure leaves no window behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kp {

class TDrawWindow;
class TMainForm;

// Whether the file exists; a missing one is reported when asked.
bool CheckFileExists(const std::string& path, bool report);
// The first document window (in the frame's child order) of the path,
// compared as canonical paths, exactly: Linux names are case-sensitive.
TDrawWindow* FindDocumentByPath(TMainForm& frame, const std::string& path);
// False in render mode once a document exists, and while the active window
// runs a drag.
bool CanOpenDocuments(TMainForm& frame);
// A new document window (no canvas yet), maximised when it is the only one
// and childWinMax is set; the caption when one is given.
TDrawWindow* NewDocumentWindow(TMainForm& frame, const std::string& caption = {});
// A new empty document; false (and the window gone) when it cannot be made.
bool CreateDocument(TMainForm& frame, int32_t width, int32_t height, const std::string& name,
                    bool transparent, bool noBackground, int32_t resolution);
// The new-document dialog through the frame's runner, with a fresh
// untitled name that an emptied name field falls back to.
bool NewDocumentFromDialog(TMainForm& frame);
// The clipboard's picture as a new document named "PASTE<n>".
bool NewDocumentFromClipboard(TMainForm& frame);
// The open dialog of pictures in loadPath with pictLoadExtIdx (both kept).
bool OpenWithDialog(TMainForm& frame);
// The event files' open dialog; the chosen file plays in a new window.
bool OpenEventWithDialog(TMainForm& frame);
// Save over the active document's own file (asks first unless
// silentFileIO); without a path, Save As. A busy window: true, nothing done.
bool OverwriteSave(TMainForm& frame);
bool CloseActiveDocument(TMainForm& frame);

// The one entry for opening by path: the window made or found, or null.
QWidget* OpenDocument(TMainForm& frame, const std::string& path);
// Dropped files, in order: each missing one is reported as missing, each
// that exists but does not open as a picture that failed to open.
void OpenDroppedFiles(TMainForm& frame, const std::vector<std::string>& paths);
// A recent-files entry chosen: one that does not open leaves the list.
void OpenRecentFile(TMainForm& frame, const std::string& path);
// A double click on the frame's empty document area runs the open dialog.
void OpenOnAreaDoubleClick(TMainForm& frame);

// The openers by kind; each gives its new window or null.
TDrawWindow* OpenKpiFile(TMainForm& frame, const std::string& path);
TDrawWindow* OpenPsdFile(TMainForm& frame, const std::string& path);
// A picture larger than 10000 pixels a side opens cut, with a warning, and
// its window keeps no path, so that a save asks for a name.
TDrawWindow* OpenImageFile(TMainForm& frame, const std::string& path, bool* cut = nullptr);
TDrawWindow* OpenQdbFile(TMainForm& frame, const std::string& path);
TDrawWindow* OpenQdeFile(TMainForm& frame, const std::string& path);
TDrawWindow* OpenEventFile(TMainForm& frame, const std::string& path);

// The playback entries the event files open through; they belong to the
// playback control. Unset, an event file does not open.
struct TEventFilePlayers {
  // The older stream (.qde) with the number of document windows.
  std::function<bool(TDrawWindow&, const std::string&, int32_t)> playOlderFile;
  // .kes, .ke3/.vx3, .ke4/.vx4.
  std::function<bool(TDrawWindow&, const std::string&)> playEventFile;
  std::function<void(TDrawWindow&)> pausePlayback;
};
TEventFilePlayers& EventFilePlayers();

}  // namespace kp
