// The common end of every road that brings outside pixels into a document
// window: a single picture (a file, the clipboard, a scanner) made into the
// window's document, and the layout and refresh after a reader filled it.
#pragma once

#include <cstdint>
#include <string>

namespace kp {

class TDrawWindow;
class TMTC;

// Pictures are cut to this many pixels a side.
inline constexpr int32_t kMaxOpenedSide = 10000;

// Builds the window's document from a 32-bit picture (which stays the
// caller's): one layer of the picture's size (at most 10000 × 10000), the
// clipboard's layer attributes and clip box when asked for and present, the
// picture recorded as opened into the layer. name null: the next untitled
// name. With a name and keepPath, the window's file path becomes the name.
bool OpenImageAsDocument(TDrawWindow& window, const std::string* name, const TMTC& image,
                         bool useClipBox, bool useAttributes, int32_t resolution,
                         bool keepPath = true);
// After a reader filled the window's document: title, layout (fit or size
// to the canvas), view, composite and the tool window's panels.
void AfterDocumentLoaded(TDrawWindow& window);
// The layout of a new or loaded document: a maximised window fits the zoom
// when the automatic fit applies (centring when that fails); any other is
// sized to the canvas at the next cascade position and centred.
void LayOutDocument(TDrawWindow& window);

}  // namespace kp
