/*
 * Turns stored settings and typed text into a working font, a live preview and finally a committed
 * text command for one document. Value changes are clamped and pass through Refresh, which redraws
 * when the preview is on and otherwise only rebuilds the font; until Begin has run, Refresh does
 * nothing. Preview and Ok share RenderInto, which leaves the coverage in the flow's channel and
 * the glyph rectangle and font record in the model. The preview lives in a separate copy of the
 * canvas, and the flags previewShown_ and previewed_ remember what has to be repainted to take it
 * down again.
 */
#include "model/text_window.h"
#include "document/command_context.h"
#include "document/commands/coverage.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "model/selection_commands.h"
#include "paint/dab_primitives.h"
#include "paint/drawing_context.h"
#include "paint/font_faces.h"
#include "paint/paint_document.h"
#include "paint/stroke.h"
#include "paint/text_render.h"
#include "raster/app_profile.h"
#include "raster/codepage.h"
#include "raster/pixelops.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kp {

namespace {

// A typed value truncated into a range; NaN gives the lower end.
int32_t TextWindowTrunc(double v, int32_t lo, int32_t hi) {
  // Written as a negated test because every comparison with NaN is false, so NaN leaves here and
  // never reaches the cast, where it would be undefined. For the range 1..999, 12.9 gives 12, 0.5
  // gives 1 and 1e12 gives 999.
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

bool TextRectEmpty(const TRectXYWH& r) { return r.w <= 0 || r.h <= 0; }

// The memo's lines as the renderer reads them: CR LF, in the build's code page.
std::string TextForRenderer(const std::string& utf8) {
  std::string lines;
  lines.reserve(utf8.size() + 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    // CR is dropped and written again with each LF, so "a\nb" and "a\r\nb" come out the same. A CR
    // without an LF vanishes.
    if (c == '\r') continue;
    if (c == '\n') {
      lines += "\r\n";
      continue;
    }
    lines += c;
  }
  // Converted last, since in UTF-8 the CR and LF bytes are never part of a longer character and
  // the loop above can go byte by byte.
  return Utf8ToCodePage(lines);
}

// A text with something to draw: a character other than white space.
bool TextHasInk(const std::string& utf8) {
  static const std::string kIdeographicSpace = "\xE3\x80\x80";
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // Near the end of the text compare sees fewer than three bytes and simply finds them unequal.
    // On a match the index moves by two here and by one in the loop, past all three bytes.
    if (utf8.compare(i, kIdeographicSpace.size(), kIdeographicSpace) == 0) {
      i += kIdeographicSpace.size() - 1;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

// ---- settings -----------------------------------------------------------------------------------

TTextWindowSettings ReadTextWindowSettings(const CAppProfile& profile, const TTextWindowFont& formFont,
                                           const TRectXYWH& screen) {
  TTextWindowSettings s;
  s.Face = profile.face.empty() ? formFont.FaceName() : profile.face;
  if (!s.Face.empty() && s.Face[0] == '@') s.Face.erase(0, 1);
  // Zero is tested before the clamp, which would otherwise turn it into 1 and hide the form font's
  // size. A stored -5 becomes 1 and 1200 becomes 999.
  s.Point = profile.point == 0 ? formFont.Size : std::clamp(profile.point, kTextPointsMin, kTextPointsMax);
  s.Charset = profile.charset < 0 || profile.charset > 255 ? formFont.Charset : profile.charset;
  s.Spacing = std::clamp(profile.spacing, kTextSpacingMin, kTextSpacingMax);
  s.Leading = std::clamp(profile.leading, kTextSpacingMin, kTextSpacingMax);
  s.Italic = profile.italic;
  s.Bold = profile.bold;
  s.UseFont = profile.useFont;
  s.UsePreview = profile.usePreview;
  s.Left = profile.fontDlgX;
  s.Top = profile.fontDlgY;
  s.Width = std::clamp(profile.fontDlgW, 0, 32767);
  s.Height = std::clamp(profile.fontDlgH, 0, 32767);
  // A window left where no screen is now comes back to the screen's corner.
  if (!TextRectEmpty(screen) && s.Width > 0 && s.Height > 0) {
    // Tested on a copy, so a window that overlaps the screen even partly keeps its stored place.
    // With a screen of 0,0,1920,1080 a window at x 2500 moves to 0,0; its width and height stay.
    TRectXYWH window{s.Left, s.Top, s.Width, s.Height};
    if (!IntersectXYWHRects(window, screen)) {
      s.Left = screen.x;
      s.Top = screen.y;
    }
  }
  return s;
}

// Values are written as they are; range checks happen when ReadTextWindowSettings reads them back.
void WriteTextWindowSettings(CAppProfile& profile, const TTextWindowSettings& s) {
  profile.face = s.Face;
  profile.point = s.Point;
  profile.charset = s.Charset;
  profile.spacing = s.Spacing;
  profile.leading = s.Leading;
  profile.italic = s.Italic;
  profile.bold = s.Bold;
  profile.useFont = s.UseFont;
  profile.usePreview = s.UsePreview;
  profile.fontDlgX = s.Left;
  profile.fontDlgY = s.Top;
  profile.fontDlgW = s.Width;
  profile.fontDlgH = s.Height;
}

// ---- the window --------------------------------------------------------------------------------

TTextWindowModel::TTextWindowModel(TPaper* paper, TFlowImage* flow, TTextWindowMemory& memory)
    : paper_(flow ? paper : nullptr), flow_(paper ? flow : nullptr), memory_(memory) {
  // The preview's copy of the canvas, from the guarded allocator.
  if (paper_) {
    // paper_ and flow_ are kept only when both were given, so a check of paper_ alone covers both
    // throughout the class. The copy has the canvas's size because ShowPreview addresses both
    // images with the same coordinates.
    const TMTC& canvas = TPaperState::Of(*paper_).CanvasImage();
    previewAvailable_ = previewImage_.Resize(canvas.Width, canvas.Height);
  }
}

// Clears the flag in the paper's state, so the paper must still exist here. Nothing is repainted:
// HidePreview or Finish(true) has to come earlier if the preview is still on view.
TTextWindowModel::~TTextWindowModel() { ViewHoldsPreview(false); }

// The character set is stored before the faces are chosen, since SelectFace looks for it among the
// chosen face's sets. The vertical form always starts off, as the settings do not carry it.
void TTextWindowModel::Begin(const TTextWindowSettings& s, const TTextWindowFont& formFont) {
  formFont_ = formFont;
  size_ = std::clamp(s.Point, kTextPointsMin, kTextPointsMax);
  spacing_ = std::clamp(s.Spacing, kTextSpacingMin, kTextSpacingMax);
  leading_ = std::clamp(s.Leading, kTextSpacingMin, kTextSpacingMax);
  charset_ = static_cast<uint8_t>(std::clamp(s.Charset, 0, 255));
  italic_ = s.Italic;
  bold_ = s.Bold;
  useFont_ = s.UseFont;
  preview_ = s.UsePreview && previewAvailable_;
  vertical_ = false;
  FillFaces();
  SelectFace(s.Face);
  // Set only after SelectFace, so on a first Begin the Refresh inside it does nothing and the
  // listener hears of one finished font from UpdateFont.
  begun_ = true;
  UpdateFont();
}

// The face comes from face_, not from font_.Name, so the "@" of the vertical form is never stored.
// Without restore the view is left as it stands.
TTextWindowSettings TTextWindowModel::Finish(bool restore, const TRectXYWH& windowRect) {
  if (restore) HidePreview();
  TTextWindowSettings s;
  s.Face = face_;
  s.Point = size_;
  s.Charset = charset_;
  s.Spacing = spacing_;
  s.Leading = leading_;
  s.Italic = italic_;
  s.Bold = bold_;
  s.UseFont = useFont_;
  s.UsePreview = preview_;
  s.Left = windowRect.x;
  s.Top = windowRect.y;
  s.Width = windowRect.w;
  s.Height = windowRect.h;
  return s;
}

// ---- faces and character sets ------------------------------------------------------------------

void TTextWindowModel::FillFaces() {
  faces_.clear();
  for (std::string& family : ListFontFamilies()) {
    if (vertical_ && !VerticalFormExists(family, charset_)) continue;
    // A family reported more than once is listed once. The sort below makes faces_.front(), the
    // fallback face, the first in byte order.
    if (std::find(faces_.begin(), faces_.end(), family) == faces_.end()) faces_.push_back(std::move(family));
  }
  std::sort(faces_.begin(), faces_.end());
}

void TTextWindowModel::FillCharsets() { charsets_ = ListFontCharsets(face_); }

int32_t TTextWindowModel::FaceIndex() const {
  const auto it = std::find(faces_.begin(), faces_.end(), face_);
  return it == faces_.end() ? -1 : static_cast<int32_t>(it - faces_.begin());
}

void TTextWindowModel::SelectFace(const std::string& face) {
  std::string name = face;
  if (!name.empty() && name[0] == '@') name.erase(0, 1);
  if (std::find(faces_.begin(), faces_.end(), name) == faces_.end())
    name = faces_.empty() ? std::string() : faces_.front();
  face_ = name;
  FillCharsets();
  // The stored set when the face has it, else the list's first.
  const auto it = std::find(charsets_.begin(), charsets_.end(), charset_);
  SelectCharsetIndex(it == charsets_.end() ? 0 : static_cast<int32_t>(it - charsets_.begin()));
  // Asked only after the character set is settled, because the answer depends on both the face and
  // the set.
  verticalEnabled_ = VerticalFormExists(face_, charset_);
  if (!verticalEnabled_ && vertical_) {
    vertical_ = false;
    FillFaces();
  }
}

void TTextWindowModel::SelectCharsetIndex(int32_t index) {
  // Any index outside the list gives the default set. SelectFace relies on this when a face has no
  // listed sets: it passes 0, which is out of range for an empty list.
  charset_ = index >= 0 && index < static_cast<int32_t>(charsets_.size()) ? charsets_[size_t(index)]
                                                                         : kDefaultCharset;
  Refresh();
}

int32_t TTextWindowModel::CharsetIndex() const {
  const auto it = std::find(charsets_.begin(), charsets_.end(), charset_);
  // charset_ can be the fallback default and so need not be in the list; the answer is then -1.
  return it == charsets_.end() ? -1 : static_cast<int32_t>(it - charsets_.begin());
}

std::string TTextWindowModel::CharsetLabel(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(charsets_.size())) return {};
  return CharsetName(charsets_[size_t(index)]);
}

void TTextWindowModel::SetVertical(bool vertical) {
  // Only ticking can be refused; unticking always goes through and brings the full face list back.
  if (vertical && !verticalEnabled_) return;
  vertical_ = vertical;
  const std::string face = face_;
  FillFaces();
  // The face stays when listed, else the first.
  if (std::find(faces_.begin(), faces_.end(), face) == faces_.end())
    SelectFace(faces_.empty() ? std::string() : faces_.front());
  // Needed even when the face stayed, since the "@" is put on or taken off only in UpdateFont.
  Refresh();
}

// ---- values -------------------------------------------------------------------------------------

void TTextWindowModel::SetSize(double points) {
  size_ = TextWindowTrunc(points, kTextPointsMin, kTextPointsMax);
  Refresh();
}

void TTextWindowModel::SetSpacing(double pixels) {
  spacing_ = TextWindowTrunc(pixels, kTextSpacingMin, kTextSpacingMax);
  Refresh();
}

void TTextWindowModel::SetLeading(double pixels) {
  leading_ = TextWindowTrunc(pixels, kTextSpacingMin, kTextSpacingMax);
  Refresh();
}

void TTextWindowModel::SetItalic(bool on) {
  italic_ = on;
  Refresh();
}

void TTextWindowModel::SetBold(bool on) {
  bold_ = on;
  Refresh();
}

void TTextWindowModel::SetUseFont(bool on) {
  // Only the memo's font depends on this switch, not the drawn text, so the listener is told and
  // no preview is rendered.
  useFont_ = on;
  if (OnFontChanged) OnFontChanged();
}

void TTextWindowModel::SetText(const std::string& text) {
  // The text is kept in the caller's memory object, not in the model, so it is still there after
  // the model is gone.
  memory_.Text = text;
  if (preview_) Refresh();
}

// Rebuilds font_ from the separate fields and notifies each time, changed or not. A handler of
// OnFontChanged must not call a setter that ends in Refresh, or the two would call each other
// without end.
void TTextWindowModel::UpdateFont() {
  font_.Name = (vertical_ ? "@" : "") + face_;
  font_.Size = size_;
  font_.Charset = charset_;
  font_.Bold = bold_;
  font_.Italic = italic_;
  if (OnFontChanged) OnFontChanged();
}

TTextWindowFont TTextWindowModel::MemoFont() const {
  if (!useFont_) return formFont_;
  TTextWindowFont memo = font_;
  memo.Name = font_.FaceName();
  return memo;
}

void TTextWindowModel::Refresh() {
  if (!begun_) return;
  if (preview_)
    Preview();
  else
    UpdateFont();
}

// ---- origin and preview ------------------------------------------------------------------------

void TTextWindowModel::SetTextOrigin(TPoint origin) {
  origin_ = origin;
  if (preview_) Preview();
}

void TTextWindowModel::SetPreview(bool on) {
  // Without the canvas copy the preview stays off whatever is asked, and PreviewOn then answers
  // false.
  preview_ = on && previewAvailable_;
  if (preview_)
    Preview();
  else
    HidePreview();
}

TPoint TTextWindowModel::LayerOffset() const {
  const CLayerData* layer = paper_ ? TPaperState::Of(*paper_).CurrentLayer() : nullptr;
  // WindowX and WindowY are where the canvas begins inside the layer's block, so going from block
  // to canvas subtracts them. With WindowX 64, block x 100 is canvas x 36.
  return layer ? TPoint{-layer->WindowX, -layer->WindowY} : TPoint{0, 0};
}

TRectXYWH TTextWindowModel::DocumentRect() const {
  return paper_ ? TRectXYWH{0, 0, TPaperState::Of(*paper_).CanvasWidth(),
                            TPaperState::Of(*paper_).CanvasHeight()}
                : TRectXYWH{};
}

// Callers check paper_ and run UpdateFont first, as font_ is read here. The result is -1 on
// failure, 0 when no glyph was drawn, else the glyph count. The early failures leave drawn_ and
// lastLogFont_ from the render before, so they count only when the result is positive.
int32_t TTextWindowModel::RenderInto() {
  const int32_t layerIndex = TPaperState::Of(*paper_).CurrentLayerIndex();
  CLayerData* layer = TPaperState::Of(*paper_).LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return -1;
  if (flow_->LoadLayer(layerIndex, *layer->Pixels, false) == TFlowLoad::kFailed) return -1;
  const std::string text = TextForRenderer(memory_.Text);
  TRenderTextParams params;
  params.Owner = IDocumentSession::Of(*paper_).Observer();
  params.Font.Name = font_.Name;
  params.Font.Size = font_.Size;
  params.Font.Charset = font_.Charset;
  params.Font.Style = static_cast<uint8_t>((font_.Bold ? fsBold : 0) | (font_.Italic ? fsItalic : 0));
  params.Text = text;
  params.Target = &flow_->Channel;
  // The origin is a point of the layer's block already (the clicked canvas
  // point with the layer's offset added), held to half the 32-bit range
  // for points far outside.
  params.X = std::clamp(origin_.x, INT32_MIN / 2, INT32_MAX / 2);
  params.Y = std::clamp(origin_.y, INT32_MIN / 2, INT32_MAX / 2);
  params.Spacing = spacing_;
  params.Leading = leading_;
  const int32_t glyphs = RenderText(params);
  drawn_ = glyphs > 0 ? params.Result : TRectXYWH{};
  // The copy below takes exactly the array's size, so a font record of another size must stop the
  // build. It is copied because params ends with this call while Ok still needs the record.
  static_assert(sizeof(params.LogFont) == std::tuple_size_v<decltype(lastLogFont_)>);
  std::memcpy(lastLogFont_.data(), &params.LogFont, lastLogFont_.size());
  return glyphs;
}

int32_t TTextWindowModel::Preview() {
  // Done before any return, so the memo's font follows the settings even without a document or a
  // text.
  UpdateFont();
  if (!paper_) return -1;
  if (memory_.Text.empty()) {
    HidePreview();
    return 0;
  }
  if (!previewAvailable_) return -1;
  const TMTC& canvas = TPaperState::Of(*paper_).CanvasImage();
  // Copied afresh each time: the image still holds the previous text, and new glyphs would be
  // plotted over the old.
  previewImage_.CopyRectFrom(canvas, {0, 0}, {0, 0, canvas.Width, canvas.Height});
  const int32_t glyphs = RenderInto();
  if (glyphs > 0) {
    TDrawingContext& context = PaintDocumentOf(*paper_).DrawingContext();
    // The drawing context belongs to the document, so its two routines are saved and put back
    // after the plot. A return added in between would leave the document drawing with the
    // preview's routines.
    const ImagePixelProc pixel = context.CurrentImagePixelProc();
    const ImageWriteRoutine write = context.CurrentImageWrite();
    context.SetImagePixelProc(ImagePixelPlain);
    context.SetImageWrite(BlendPixel);
    // Without a current stroke the text is plotted at full opacity, 255, in colour 0.
    TStroke* stroke = IDocumentSession::Of(*paper_).CurrentStroke();
    const TChannel& channel = flow_->Channel;
    PlotChannelCoverage(context, previewImage_, channel, LayerOffset(), stroke ? stroke->GetOpacityByte() : 255,
                        stroke ? stroke->Color() : 0, {0, 0, channel.Width, channel.Height});
    context.SetImagePixelProc(pixel);
    context.SetImageWrite(write);
    ShowPreview(DocumentRect());
  } else if (previewShown_) {
    // Nothing to show: the view from the canvas again.
    flow_->ClearChannel();
    const TRectXYWH whole = DocumentRect();
    IDocumentPicture::Of(*paper_).PaintCanvasRectXYWH(whole);
    previewShown_ = false;
    previewed_ = {};
    ViewHoldsPreview(false);
  }
  return glyphs;
}

void TTextWindowModel::HidePreview(const TRectXYWH* rect) {
  if (paper_ && previewShown_) {
    const TMTC& canvas = TPaperState::Of(*paper_).CanvasImage();
    // With the image equal to the canvas and the channel empty, ShowPreview repaints the old area
    // with plain canvas pixels. previewShown_ must still be true at that point, or the antialiased
    // path would return without painting.
    previewImage_.CopyRectFrom(canvas, {0, 0}, {0, 0, canvas.Width, canvas.Height});
    flow_->ClearChannel();
    ShowPreview(rect ? *rect : DocumentRect());
  }
  // Cleared after ShowPreview, which may itself have set both marks again.
  previewShown_ = false;
  ViewHoldsPreview(false);
}

void TTextWindowModel::ViewHoldsPreview(bool holds) {
  if (!paper_) return;
  TPaperState& state = TPaperState::Of(*paper_);
  // Repeated calls with the same value stop here, so the whole window is refreshed only when the
  // preview first takes the view over.
  if ((state.ViewHoldsPreview != 0) == holds) return;
  state.ViewHoldsPreview = holds ? 1 : 0;
  // A window that showed the canvas straight shows the view image from
  // now on: rendered whole first, as the canvas stands.
  if (holds) IDocumentPicture::Of(*paper_).RefreshWindow(true);
}

void TTextWindowModel::ShowPreview(const TRectXYWH& rect) {
  TRectXYWH area = rect;
  if (IDocumentPicture::Of(*paper_).UseAntialiasedView(TPaperState::Of(*paper_).View())) {
    // Only what the text covers now and covered before.
    TRectLTRB bounds;
    TRectXYWH now{};
    if (flow_->Channel.GetContentBounds(bounds)) {
      const TPoint offset = LayerOffset();
      now = {bounds.l + offset.x, bounds.t + offset.y, bounds.r - bounds.l, bounds.b - bounds.t};
    } else if (!previewShown_) {
      return;
    }
    // Old and new places are painted together, so moved text leaves no trace. With previewed_ at
    // {10,10,50,20} and now at {40,10,50,20}, the area is {10,10,80,20}. previewed_ then takes
    // only the new place, not the union.
    area = now;
    if (TextRectEmpty(area))
      area = previewed_;
    else if (!TextRectEmpty(previewed_))
      UnionXYWH(area, previewed_);
    previewed_ = now;
    previewShown_ = !TextRectEmpty(area);
    if (!previewShown_) return;
  } else {
    previewShown_ = true;
    previewed_ = rect;
  }
  // swapArea walks the rows of the area directly, so it must first be cut to the canvas.
  if (!IntersectXYWHRects(area, DocumentRect())) return;
  // Comes before the swap because it may render the whole window, which has to see the untouched
  // canvas.
  ViewHoldsPreview(true);
  // The view of the area rendered from the preview image: its pixels stand
  // in the canvas image for the render and go back after it.
  TMTC& canvas = TPaperState::Of(*paper_).CanvasImage();
  // Asked before the swap too: a failure here leaves the canvas as it was, while a return after
  // the first swap would leave the text in it.
  if (!TPaperState::Of(*paper_).CompositeImage().MakeWritable(area)) return;
  // Swapping needs no third buffer, and a second call undoes the first exactly. The area must not
  // change between the two, and no path may leave before the second.
  const auto swapArea = [&] {
    for (int32_t y = area.y; y < area.y + area.h; ++y)
      std::swap_ranges(PixelAddress32(canvas, area.x, y), PixelAddress32(canvas, area.x, y) + area.w,
                       PixelAddress32(previewImage_, area.x, y));
  };
  swapArea();
  IDocumentPicture::Of(*paper_).PaintCanvasRectXYWH(area);
  swapArea();
  TPaperState::Of(*paper_).CompositeImage().Compact(area);
}

// ---- OK -----------------------------------------------------------------------------------------

TTextWindowModel::TOk TTextWindowModel::Ok() {
  if (!paper_) return TOk::NoDocument;
  const int32_t layerIndex = TPaperState::Of(*paper_).CurrentLayerIndex();
  if (TStroke* stroke = IDocumentSession::Of(*paper_).CurrentStroke())
    stroke->SetLayerIndex(layerIndex);
  UpdateFont();
  // Rendered anew even after a preview, which may be off or hidden with its channel cleared, so
  // that the channel, drawn_ and lastLogFont_ match what is committed.
  const int32_t glyphs = RenderInto();
  // Glyphs drawn only into the part of the block outside the canvas would
  // change what no one sees: refused like a text that draws nothing, and
  // said.
  TRectXYWH onCanvas = drawn_;
  const CLayerData* layer = TPaperState::Of(*paper_).LayerAt(layerIndex);
  // The window rectangle is the canvas in block coordinates, like drawn_. With WindowX 64, glyphs
  // spanning x 20 to 60 lie wholly outside and are refused; a partial overlap is enough to pass.
  const bool shows = glyphs > 0 && layer &&
                     IntersectXYWHRects(onCanvas, {layer->WindowX, layer->WindowY,
                                                   layer->WindowWidth, layer->WindowHeight});
  if (!shows) {
    flow_->ClearChannel();
    if (glyphs < 0)
      ShowWarning(kp::Text(TextId::TextDrawFailed));
    else
      ShowWarning(kp::Text(TextHasInk(memory_.Text) ? TextId::TextOutsidePicture : TextId::TextNothingToDraw));
    return TOk::NothingDrawn;
  }
  // Drawn text goes only where the selection lets it: a text wholly beside
  // the selection would change nothing (the preview does not show the
  // selection's cut), so it is refused and said too.
  if (!asSelection_) {
    // Only bounding rectangles are compared, so text in an unselected gap inside the selection's
    // bounds still passes. No mask, or one without content, sets no limit here.
    const CMaskData* selection = TPaperState::Of(*paper_).CurrentMask();
    TRectLTRB selected;
    if (CMaskData::HasMask(selection) && selection->ContentBounds(selected)) {
      // The selection is held in canvas places, the text in the layer's.
      TRectXYWH inSelection = drawn_;
      // Window offsets are added here, the reverse of LayerOffset: a selection starting at canvas
      // x 100 with WindowX 64 starts at block x 164.
      const TRectXYWH selectedOnLayer{selected.l + layer->WindowX, selected.t + layer->WindowY,
                                      selected.r - selected.l, selected.b - selected.t};
      if (!IntersectXYWHRects(inSelection, selectedOnLayer)) {
        flow_->ClearChannel();
        ShowWarning(kp::Text(TextId::TextOutsideSelection));
        return TOk::NothingDrawn;
      }
    }
  }
  TTextRecord record;
  // Points into the model's own array, so the record is good only while the model lives and no new
  // render overwrites it.
  record.FontRecord = lastLogFont_.data();
  record.FontName = font_.Name;
  // Negative values keep their low 16 bits, so -5 is stored as 65531. The range -999..999 fits a
  // signed 16-bit number, so reading it back as one loses nothing.
  record.Value1 = static_cast<uint16_t>(leading_);
  record.Value2 = static_cast<uint16_t>(spacing_);
  record.Point = origin_;
  // The preview goes first: the commit repaints what it changes.
  previewShown_ = false;
  previewed_ = {};
  ViewHoldsPreview(false);
  // The held keys matter only when the text becomes a selection; drawn text passes 0. CommitHook
  // is not given this mode.
  const uint8_t mode = asSelection_ ? SelectionModeFromKeys(*paper_) : 0;
  const bool committed = CommitHook ? CommitHook(layerIndex, asSelection_, record)
                                    : CCommitTextCommand(layerIndex, asSelection_, mode, &record)
                                          .Run(*paper_, TCommandContext::Interactive(flow_));
  if (!committed) {
    // The preview was already marked as gone, so HidePreview would do nothing now; the view is
    // painted from the canvas directly to remove the text.
    IDocumentPicture::Of(*paper_).PaintCanvasRectXYWH(DocumentRect());
    return TOk::Refused;
  }
  if (IDocumentObserver* window = IDocumentSession::Of(*paper_).Observer()) window->SetModified(true);
  return TOk::Committed;
}

}  // namespace kp
