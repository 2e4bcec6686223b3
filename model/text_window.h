// The text tool's window TextId::TextWindowCaption without a window.
//
// TTextWindowModel serves one document (its paper, work image and window,
// fixed when the window opens and used by everything the window does): the
// face, its character sets and the vertical form from the engine's
// fontconfig enumeration (paint/font_faces.h), the size, spacing, leading
// and styles, the working font (TTextWindowFont, "@" first when vertical), the text
// and its origin (a point of the current layer's block: the clicked canvas
// point with the layer's offset added, whole), the live preview and OK.
//
// The preview is the document's canvas image copied, with the text's
// coverage plotted on it in the stroke's colour (BlendPixel swapped in for
// the call); it is shown by rendering the document's view of the previewed
// part from it, and hidden by rendering that part from the canvas image
// again, so the document and its canvas never change. The copy comes from
// the guarded allocator: when it cannot be had the preview is off and
// disabled, and OK still works.
//
// OK renders the text into the work channel and hands it to the document's
// recorded text operation, one step ((0,32), (0,33), (13,16) or (13,17)).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/paper_types.h"
#include "raster/dib.h"
#include "raster/geometry.h"
#include "model/dialog_memory.h"

namespace kp {

class CAppProfile;
class TFlowImage;
class TPaper;

// The window's stored settings (the "font" section and the window's place),
// as read from the profile and clamped.
struct TTextWindowSettings {
  std::string Face;
  int32_t Point = 0;
  int32_t Charset = -1;
  int32_t Spacing = 0, Leading = 0;
  bool Italic = false, Bold = false, UseFont = true, UsePreview = true;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// The ranges of the size in points and of spacing and leading.
inline constexpr int32_t kTextPointsMin = 1, kTextPointsMax = 999;
inline constexpr int32_t kTextSpacingMin = -999, kTextSpacingMax = 999;
inline constexpr uint8_t kTextCharsetDefault = 1;

// A font as the window shows it: the face ("@" first for the vertical
// form), the size in points, the character set and the styles. (The
// engine's font description is built from it where the text is drawn.)
struct TTextWindowFont {
  std::string Name;
  int32_t Size = 9;
  uint8_t Charset = kTextCharsetDefault;
  bool Bold = false, Italic = false;
  // The name without a leading "@".
  std::string FaceName() const { return !Name.empty() && Name[0] == '@' ? Name.substr(1) : Name; }
};

// The settings from the profile: an empty face, a size of 0 and a negative
// character set take the form font's; a size outside 1..999 and spacing or
// leading outside -999..999 are clamped; a character set above 255 is the
// form font's; a window whose rectangle lies off the virtual screen is moved
// onto its top-left corner (screen: the virtual screen; empty: unchecked).
TTextWindowSettings ReadTextWindowSettings(const CAppProfile& profile, const TTextWindowFont& formFont,
                                           const TRectXYWH& screen);
void WriteTextWindowSettings(CAppProfile& profile, const TTextWindowSettings& settings);

// What the window keeps for the run: TTextWindowMemory, with the
// application's dialog memory.

class TTextWindowModel {
 public:
  enum class TOk : uint8_t { NoDocument, NothingDrawn, Committed, Refused };

  // paper null: no document (the preview answers -1, OK does nothing).
  TTextWindowModel(TPaper* paper, TFlowImage* flow, TTextWindowMemory& memory);
  ~TTextWindowModel();
  TTextWindowModel(const TTextWindowModel&) = delete;
  TTextWindowModel& operator=(const TTextWindowModel&) = delete;

  // FormCreate: the settings loaded, the face list filled, the stored face
  // (or the first) chosen with its character set, the font updated.
  void Begin(const TTextWindowSettings& settings, const TTextWindowFont& formFont);
  // Finish: with restore the preview is hidden; the settings to store.
  TTextWindowSettings Finish(bool restore, const TRectXYWH& windowRect);

  // ---- faces and character sets ----
  const std::vector<std::string>& Faces() const { return faces_; }
  // The face chosen (ComboBox1Change); a name not listed takes the first.
  void SelectFace(const std::string& face);
  const std::string& Face() const { return face_; }
  int32_t FaceIndex() const;
  const std::vector<uint8_t>& Charsets() const { return charsets_; }
  // The character set of the list's entry (ComboBox2Change).
  void SelectCharsetIndex(int32_t index);
  int32_t CharsetIndex() const;
  uint8_t Charset() const { return charset_; }
  std::string CharsetLabel(int32_t index) const;
  // TextId::TextVerticalCheck: ticking fills the face list with the faces that have a
  // vertical form and keeps the face when it is there.
  void SetVertical(bool vertical);
  bool Vertical() const { return vertical_; }
  bool VerticalEnabled() const { return verticalEnabled_; }

  // ---- values (each ends in Refresh) ----
  void SetSize(double points);
  void SetSpacing(double pixels);
  void SetLeading(double pixels);
  int32_t Size() const { return size_; }
  int32_t Spacing() const { return spacing_; }
  int32_t Leading() const { return leading_; }
  void SetItalic(bool on);
  void SetBold(bool on);
  bool Italic() const { return italic_; }
  bool Bold() const { return bold_; }
  void SetUseFont(bool on);
  bool UseFont() const { return useFont_; }
  // The memo's text (UTF-8, lines by "\n").
  void SetText(const std::string& text);
  const std::string& Text() const { return memory_.Text; }
  void SetAsSelection(bool on) { asSelection_ = on; }
  bool AsSelection() const { return asSelection_; }

  // ---- the working font ----
  const TTextWindowFont& WorkingFont() const { return font_; }
  // The memo's face: the working font without "@", or the form's font
  // when use-font is off.
  TTextWindowFont MemoFont() const;

  // ---- origin and preview ----
  // A point of the current layer's block, where the first line starts
  // (whole: left of or above the canvas as well).
  void SetTextOrigin(TPoint origin);
  TPoint TextOrigin() const { return origin_; }
  void SetPreview(bool on);
  bool PreviewOn() const { return preview_; }
  // The preview image could be had: else the preview is off and disabled.
  bool PreviewAvailable() const { return previewAvailable_; }
  // The glyphs drawn, 0 for an empty text, -1 without a document.
  int32_t Preview();
  void HidePreview(const TRectXYWH* rect = nullptr);
  bool PreviewShown() const { return previewShown_; }
  const TRectXYWH& PreviewedRect() const { return previewed_; }
  const TMTC& PreviewImage() const { return previewImage_; }

  // OK: the text rendered at the origin and committed as one step. A text
  // that draws nothing on the canvas (no glyph, or all of them beside the
  // picture) is refused with a message that says so; the window stays.
  TOk Ok();

  // The memo's font changed.
  std::function<void()> OnFontChanged;
  // OK's commit of the rendered text (the layer, as a selection, the text's
  // record) when the document's window takes it; unset, OK commits through
  // the document with the combine mode of the keys held.
  std::function<bool(int32_t layerIndex, bool asSelection, const TTextRecord& text)>
      CommitHook;

 private:
  void FillFaces();
  void FillCharsets();
  void UpdateFont();
  void Refresh();
  void ShowPreview(const TRectXYWH& rect);
  // The document told that its view image holds the preview (or no more).
  void ViewHoldsPreview(bool holds);
  // Renders the text into the work channel at the origin; the glyphs drawn.
  int32_t RenderInto();
  TPoint LayerOffset() const;
  TRectXYWH DocumentRect() const;

  TPaper* paper_;
  TFlowImage* flow_;
  TTextWindowMemory& memory_;
  TTextWindowFont formFont_;
  TTextWindowFont font_;
  std::vector<std::string> faces_;
  std::vector<uint8_t> charsets_;
  std::string face_;
  int32_t size_ = 12, spacing_ = 0, leading_ = 0;
  uint8_t charset_ = kTextCharsetDefault;
  bool italic_ = false, bold_ = false, vertical_ = false, verticalEnabled_ = true;
  bool useFont_ = true, preview_ = true, previewAvailable_ = false, previewShown_ = false;
  bool asSelection_ = false;
  bool begun_ = false;
  TPoint origin_{0, 0};
  TRectXYWH previewed_{};
  TRectXYWH drawn_{};  // block rectangle of the glyphs the last render drew
  TMTC previewImage_;
  std::array<uint8_t, 60> lastLogFont_{};  // the font record RenderText filled
};

}  // namespace kp
