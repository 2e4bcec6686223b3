// The layered images of the earlier product line (".qdb", magic "QDB2"):
// a 32-byte header, the layers bottom first, each a small head and its
// pixels packed in runs (rows bottom first), then the event part, a record
// of the older format (events/older_event_stream.h).
//
// The import sets the document's canvas up from the header and fills its
// layers; the event part goes to the window's older record. Layers of the
// blend rows 0..2 become opaque: the earlier line knew no transparency.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kp {

class TEventPacket;
class TFlowImage;
class TMTC;
class TPaper;

// The sides an older image may have; the header's are refused outside.
inline constexpr int32_t kOlderImageMaxSide = 10000;

// The packed pixels of one layer into image (its size is the layer's):
// a first byte c of 0..124 is a run of c pixels of the next three bytes
// (R, G, B); 125..255 is followed by 255 − c literal pixels of three bytes.
// Rows come bottom first. Decoding stops after the packet that reaches the
// pixel count (a run passing it is cut there). False when the bytes end
// before every pixel was decoded: the image is then not to be used.
bool DecodeOlderLayerPixels(std::span<const uint8_t> packed, TMTC& image);

// The variant "QDB " has no reader: the warning "not implemented!", false.
bool ImportOlderImageQDB(TPaper& paper);

// Reads a "QDB2" file into the paper (canvas, background colour, layers,
// current layer, the event-output-invalid flag) and its event part into
// packet (stepped back over its end opcode, so that it could go on). A
// file that is not "QDB2", or whose sides lie outside 1..10000, is refused
// (TextId::UnknownFormatWarning). True only when the layers were read: a header whose
// value at offset 4 is not 0 gives one default layer (the event part is
// still read) and false; a layer cut short or damaged ends the import
// (false) keeping the layers read before it (one default layer when none
// was). A damaged event part keeps the image: the warning, the packet
// cleared and event output marked invalid.
bool ImportOlderImage(TPaper& paper, TFlowImage* flow, const std::string& path,
                      TEventPacket& packet);

}  // namespace kp
