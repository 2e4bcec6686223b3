// The tone editor without a window (TToneEditorModel): the tone set's list
// with a tone preview, and the controls of one pattern: a generated screen
// tone (dot kind, line spacing, density, angle, blur, the name made from
// them) or a bitmap pattern taken from a picture, each with its scale,
// origin and inversion. A working pattern is rebuilt from the controls
// after every change and shown in the preview; Apply puts a copy of it, with
// a new id, in place of the selected pattern of the set.
//
// The editor works on the tool window's tone set; its launcher fills the
// context. The Qt form is dialogs/tone_editor_dialog.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "paint/pattern.h"
#include "paint/toneset.h"
#include "raster/dib.h"
#include "kit/num_mngr.h"
#include "model/preset_editor.h"

namespace kp {

class TPaper;

struct TToneEditorContext {
  CToneMngr* ToneSet = nullptr;
  // The document "create from image" takes its picture from; none disables
  // the button.
  TPaper* ActiveDocument = nullptr;
};

// A value with its slider (0..1, linear over the value's range).
struct TToneEditorValue {
  TNumMngr Num;
  float Track = 0;
};

// The auto name of a tone: the kind's short name, the spacing, the angle,
// the density and the blur (TextId::ToneEditorAutoNameFormat).
std::string ToneEditorAutoName(int32_t kind, float spacing, float angle, float density, float blur);

// The channel fitted into the image (W × H, at least 1 × 1) and centred:
// 4 × 4 samples per target pixel, dense shown dark (255 − average), alpha
// 255. Pixels outside the target rectangle are left as they are. Each side
// of the target is at least one pixel, also for a long, thin channel.
void DrawToneBitmapPreview(const TChannel& channel, TMTC& image);
// The target rectangle DrawToneBitmapPreview fills.
TRectXYWH ToneBitmapPreviewRect(int32_t channelWidth, int32_t channelHeight, int32_t width, int32_t height);

class TToneEditorModel final : public TPresetEditorModel {
 public:
  // The bitmap box; the picture in it is 4 px smaller each way.
  static constexpr int32_t kShapeBoxWidth = 154, kShapeBoxHeight = 92;
  static constexpr int32_t kNameLimit = 100;
  // The generated tone the editor starts from.
  static constexpr float kStartResolution = 300, kStartLineCount = 55;

  explicit TToneEditorModel(const TToneEditorContext& context);
  ~TToneEditorModel() override;

  // ---- the five operations ----
  void RestoreListMode() override { RestoreListModeFrom("EdtToneListType"); }
  void StoreListMode() override { StoreListModeTo("EdtToneListType"); }
  IPresetEditorList* GetListView() override { return listFace_.get(); }
  void UpdateSetPath() override;
  std::string GetSetFileName() override;
  void MenuSetLoadClick(TPresetSetLoad command) override;
  void MenuSetSaveClick() override;

  // ---- the controls ----
  TNumMngr Scale, Left, Top;
  TToneEditorValue LineWidth, Density, Degree, Blur;
  const std::string& Name() const { return name_; }
  int32_t KindRow() const { return kindRow_; }
  bool Invert() const { return invert_; }
  bool AutoName() const { return autoName_; }

  // ---- changes from the controls ----
  // A hand edit of the name (clears the auto name).
  void SetName(const std::string& name);
  void SetKindRow(int32_t row);
  void SetInvert(bool on);
  void SetAutoName(bool on);
  void TrackMoved(TToneEditorValue& value, float position);
  // The load button: a picture through the file dialogs (image import, in
  // the "loadPath" folder); an unreadable file is warned about once and
  // nothing changes. True when the pattern was taken.
  bool BtnShapeLoadClick();
  // The create button: the active document's composite, brought up to date.
  bool BtnShapeCreateClick();
  // The remove button: the pattern becomes a tone of the present controls.
  void BtnShapeRemoveClick();
  // The picture's inverted grey as the bitmap pattern, named; false (nothing
  // changed) when no pattern can be made of it.
  bool SetPatternImage(const TMTC& image, const std::string& name);

  // ---- the list's selection ----
  void ToneSelected();

  // ---- the attribute ↔ control table ----
  void ReadAttr(SToneAttr& attributes) const;
  void WriteAttr(const SToneAttr& attributes);

  // ---- what the view shows ----
  bool ToneMode() const { return toneMode_; }
  bool ToneControlsEnabled() const { return toneMode_; }
  bool ShapeRemoveEnabled() const { return !toneMode_; }
  bool ShapeCreateEnabled() const { return context_.ActiveDocument != nullptr; }
  const CPat8* Working() const { return working_.get(); }
  const TChannel* BitmapChannel() const { return channel_.get(); }
  // The bitmap picture (grey-text where no pattern is drawn).
  const TMTC& BitmapImage() const { return image_; }
  TTonePreview& Preview() { return preview_; }
  TToneListView* List() const { return list_.get(); }
  const TToneEditorContext& Context() const { return context_; }
  // How many times the working pattern was built (benchmarks, tests).
  int32_t Rebuilds() const { return rebuilds_; }

  // The model changed its controls' values: the view shows them again.
  std::function<void()> OnControlsChanged;

 protected:
  bool WriteItem() override;

 private:
  void NumChanged(TNumMngr& num);
  // The working pattern made again from the controls (steps of a change
  // after the sender is synchronised); false when it could not be made
  // (the previous one stays).
  bool Rebuild();
  void ValueChange();
  void SyncTracks();
  void SetScaleRangeFrom(const CPatObj& pattern, bool keepValue);
  void ClearImage();
  void ControlsChanged() {
    if (OnControlsChanged) OnControlsChanged();
  }

  // A set of the editor's own when the context gives none.
  std::unique_ptr<CToneMngr> ownSet_;
  TToneEditorContext context_;
  std::unique_ptr<CPat8> working_;
  std::unique_ptr<TChannel> channel_;
  TMTC image_;
  TTonePreview preview_;
  std::unique_ptr<TToneListView> list_;
  std::unique_ptr<TItemListEditorList> listFace_;
  std::string name_;
  int32_t kindRow_ = 0;
  bool invert_ = false, autoName_ = true;
  bool toneMode_ = true;
  bool busy_ = false, closing_ = false;
  int32_t rebuilds_ = 0;
};

}  // namespace kp
