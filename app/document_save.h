// Saving a document window's document: the dispatch by the path's kind
// (the own layered file, or an export to BMP, JPEG, PNG or PSD composed
// over white without the grid), Save As with the file dialog, the save
// under a free dated name and the save of one layer as a picture. Every
// writer replaces a file only once the new one is whole; exports leave the
// document modified, only the own format clears the flag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kp {

class TDrawWindow;

// A window that may be saved: its paper lock is 0, its record is not
// protected, it does not play and no drag runs.
bool CanSaveDocument(const TDrawWindow* window);
// Writes the document to the path in the format its extension names. With
// showMessages the outcome is shown (information or warning); a cancelled
// JPEG options dialog is silent. On success `saved` runs first (before any
// message), and the path goes to the recent files.
bool SaveDocumentAs(TDrawWindow& window, const std::string& path, bool showMessages,
                    const std::function<void()>& saved = {});
// The own layered file: flag word 5, or 7 with masks, + 8 when the record
// can be saved.
bool SaveOwnFormat(TDrawWindow& window, const std::string& path);
uint32_t OwnFormatFlags(const TDrawWindow& window);
uint32_t OwnFormatFlagWord(int32_t maskCount, bool hasCurrentMask, bool canSaveEvents);
// The PSD writer; a failure warns with its code here already.
bool SavePsd(TDrawWindow& window, const std::string& path);
// 0 written, 1 failed, 2 the options dialog was cancelled.
int SaveJpeg(TDrawWindow& window, const std::string& path);
bool SavePng(TDrawWindow& window, const std::string& path);
// Asks for a name (the image save kind) and saves; true when a name was
// chosen and the document written, which then takes the path.
bool SaveAs(TDrawWindow& window);
// Saves under the first free dated name of the document's folder; the
// document keeps its path.
bool SaveAutoNamed(TDrawWindow& window);
// The name the layer save proposes: "<title>[<index>](<layer name>)", or
// the untitled form; characters of the layer's name that cannot stand in a
// file name ('/', control characters, a ".." run) become '_'.
std::string LayerSaveName(const std::string& documentPath, int32_t index,
                          const std::string& layerName);
bool SaveLayerAs(TDrawWindow& window, int32_t layerIndex);
bool SaveLayerToFile(TDrawWindow& window, const std::string& path, int32_t layerIndex);

}  // namespace kp
