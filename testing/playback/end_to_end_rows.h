// The end-to-end table's rows, shared by the table (each row alone and all
// in one session) and the randomised runs: the filter records the scripted
// dialog answers with, and the rows.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "document/color_mask.h"
#include "document/command_context.h"
#include "document/commands/canvas_commands.h"
#include "document/commands/fill_commands.h"
#include "document/commands/gradation_commands.h"
#include "document/commands/layer_commands.h"
#include "document/commands/link_commands.h"
#include "document/commands/mask_commands.h"
#include "document/commands/move_commands.h"
#include "document/commands/selection_commands.h"
#include "document/commands/transform_commands.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "paint/gradation.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "testing/filters/filter_document.h"
#include "testing/filters/filter_records.h"
#include "testing/playback/play_fixture.h"
#include "testing/raster/japanese_names.h"

namespace kp::testing {

struct Row {
  const char* name;
  std::function<bool(TestDocument&)> run;
};

// The records the scripted filter dialog answers with, by kind (the
// gradient map takes its stops).
inline void InstallEndToEndFilterRecords(ScriptedFilterUi& ui) {
  ScriptChangingFilterRecords(ui);
  auto stops = std::make_shared<CColorSlotGroup>();
  stops->SetStopColor(0, 0xFF2040E0u, 0x10000, 255);
  stops->SetStopColor(1, 0xFFE0C010u, 0x10000, 200);
  stops->UpdateLayout();
  ui.gradStops = stops;
}

// Glyph-like coverage in the work channel over the layer's block: three
// graded strokes of a letter.
inline bool Glyphs(TestDocument& d, int32_t layer) {
  if (IDocumentWork::Of(d.P()).LoadFlowImage(*d.F(), layer, false) == TFlowLoad::kFailed)
    return false;
  TChannel& channel = d.F()->Channel;
  const TRasterSize block = TPaperState::Of(d.P()).LayerAt(layer)->BlockSize();
  const int32_t w = std::min(block.Width, 40), h = std::min(block.Height, 30);
  if (channel.Width < w || channel.Height < h) return false;
  for (int32_t y = 6; y < h; ++y)
    for (int32_t x = 6; x < w; ++x) {
      const bool stem = x >= 10 && x < 14, bar = y >= 16 && y < 19, arm = x - y >= 8 && x - y < 12;
      if (stem || bar || arm) *PixelAddress8(channel, x, y) = uint8_t(120 + (x * 7 + y * 5) % 136);
    }
  return true;
}

// The rows of the end-to-end table: each a recorded command (or a few) with
// fixed values. The bitmap-nib row hands its nib to the tool window (host)
// and the renderer; the filter rows take their records from ui.
inline std::vector<Row> EndToEndRows(fakes::ScopedFakePaintHost& host, CPenRender& renderer,
                                     ScriptedFilterUi& ui) {
  std::vector<Row> rows = {
      {"classic stroke",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(1);
         d.stroke.SetPenKind(0);
         return Draw(d, Wave(30, 24));
       }},
      {"managed stroke",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         return Draw(d, Wave(40, 16));
       }},
      {"figure stroke",
       [](TestDocument& d) {
         // The line and shape tools draw without smoothing.
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         CStrokeMngr& manager = *IDocumentSession::Of(d.P()).StrokeManager();
         const uint8_t smoothing = manager.GetSmoothing();
         manager.SetSmoothing(0);
         d.stroke.Scripted = true;
         const bool ok = Draw(d, Wave(12, 30));
         d.stroke.Scripted = false;
         manager.SetSmoothing(smoothing);
         return ok;
       }},
      {"classic eraser and airbrush",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(1);
         d.stroke.SetPenKind(kPenEraser);
         bool ok = Draw(d, Wave(20, 26));
         d.stroke.SetPenKind(kPenAirbrush);
         ok = ok && Draw(d, Wave(20, 12));
         d.stroke.SetPenKind(kPenPen);
         return ok;
       }},
      {"tone stroke",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(1);
         d.stroke.SetUseTone(true);
         const bool ok = Draw(d, Wave(24, 22)) && Draw(d, Wave(10, 34));
         d.stroke.SetUseTone(false);
         return ok;
       }},
      {"gradation stroke",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         TPaperGradationCommands::Of(d.P()).SetGradationLine({4, 4}, {60, 40});
         d.stroke.SetUseGradation(true);
         const bool ok = Draw(d, Wave(30, 20));
         d.stroke.SetUseGradation(false);
         return ok;
       }},
      {"bitmap-nib stroke",
       [&host, &renderer](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         return DrawWithBitmapNib(host.toolWindow, renderer, d, Wave(24, 18), Wave(16, 30));
       }},
      {"new layer and density",
       [](TestDocument& d) {
         return TPaperLayerCommands::Of(d.P()).NewLayer(TCommandContext::Interactive(d.F()), 1, 64,
                                                        48, 5, 200, 0x80FF2010, testing::kNameFill,
                                                        true) &&
                TPaperLayerCommands::Of(d.P()).SetLayerDensity(1, 99, true);
       }},
      {"blend, visibility, dither, protection",
       [](TestDocument& d) {
         return TPaperLayerCommands::Of(d.P()).SetLayerBlendMode(0, 7, true) &&
                TPaperLayerCommands::Of(d.P()).SetLayerVisible(1, false, true) &&
                TPaperLayerCommands::Of(d.P()).SetLayerDither(0, true, 40, true) &&
                TPaperLayerCommands::Of(d.P()).SetProtectAlpha(1, 1, true);
       }},
      {"duplicate, move, rename, delete",
       [](TestDocument& d) {
         return TPaperLayerCommands::Of(d.P()).DuplicateLayer(TCommandContext::Interactive(d.F()),
                                                              1) &&
                TPaperLayerCommands::Of(d.P()).MoveLayerTo(TCommandContext::Interactive(d.F()), 0,
                                                           2) &&
                TPaperLayerCommands::Of(d.P()).RenameLayer(TCommandContext::Interactive(d.F()), 1,
                                                           testing::kNameNewName) &&
                TPaperLayerCommands::Of(d.P()).DeleteLayer(TCommandContext::Interactive(d.F()), 2);
       }},
      {"offset and merge down",
       [](TestDocument& d) {
         return TPaperMoveCommands::Of(d.P()).OffsetLayer(TCommandContext::Interactive(d.F()), 1, 5,
                                                          -3) &&
                TPaperLayerCommands::Of(d.P()).MergeDown(TCommandContext::Interactive(d.F()), 1,
                                                         0x30003);
       }},
      {"layer transforms",
       [](TestDocument& d) {
         return TPaperTransformCommands::Of(d.P()).FlipLayerHorizontal(
                    TCommandContext::Interactive(d.F()), 1) &&
                TPaperTransformCommands::Of(d.P()).RotateLayer90(
                    TCommandContext::Interactive(d.F()), 0, true) &&
                TPaperTransformCommands::Of(d.P()).RotateLayer(TCommandContext::Interactive(d.F()),
                                                               1, 20.0f) &&
                TPaperTransformCommands::Of(d.P()).ScaleLayer(TCommandContext::Interactive(d.F()),
                                                              0, 40, 30) &&
                TPaperTransformCommands::Of(d.P()).FlipLayerVerticalInMask(
                    TCommandContext::Interactive(d.F()), 1);
       }},
      {"link groups",
       [](TestDocument& d) {
         return TPaperLinkCommands::Of(d.P()).SetLayerLink(TCommandContext::Interactive(d.F()), 1,
                                                           true) &&
                TPaperLayerCommands::Of(d.P()).SetLinkGroupVisible(0, 2, false, true);
       }},
      {"canvas size",
       [](TestDocument& d) {
         return TPaperCanvasCommands::Of(d.P()).ChangeCanvasSize(
             TCommandContext::Interactive(d.F()), 80, 60, 4, false);
       }},
      {"image turned and flipped",
       [](TestDocument& d) {
         return TPaperTransformCommands::Of(d.P()).RotateImage90(
                    TCommandContext::Interactive(d.F()), true) &&
                TPaperTransformCommands::Of(d.P()).FlipImageHorizontal(d.F(), false);
       }},
      {"background and merge visible",
       [](TestDocument& d) {
         return IDocumentBuilder::Of(d.P()).ChangeBackgroundColor(0x336699, true) &&
                TPaperLayerCommands::Of(d.P()).MergeVisibleLayers(
                    TCommandContext::Interactive(d.F()), 1, 0x30003);
       }},
      {"trim and resample",
       [](TestDocument& d) {
         return TPaperCanvasCommands::Of(d.P()).TrimImage(TCommandContext::Interactive(d.F()), 0,
                                                          {4, 4, 50, 36}) &&
                TPaperCanvasCommands::Of(d.P()).ResampleImage(TCommandContext::Interactive(d.F()),
                                                              70, 50, false);
       }},
      {"masks",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
         return TPaperMaskCommands::Of(p).NewMask(TCommandContext::Interactive(d.F()), l, 1) &&
                TPaperSelectionCommands::Of(p).SelectEllipse(TCommandContext::Interactive(d.F()), l,
                                                             1, {4, 4}, {40, 30}, 0) &&
                TPaperMaskCommands::Of(p).DuplicateMask(TCommandContext::Interactive(d.F()), l,
                                                        1) &&
                TPaperMaskCommands::Of(p).RenameMask(TCommandContext::Interactive(d.F()), l, 2,
                                                     testing::kNameSelection) &&
                TPaperMaskCommands::Of(p).CombineMasks(TCommandContext::Interactive(d.F()), l, 0, 2,
                                                       1) &&
                TPaperMaskCommands::Of(p).SelectMask(TCommandContext::Interactive(d.F()), l, 0);
       }},
      {"selections",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
         const TPoint poly[] = {{3, 3}, {50, 10}, {20, 40}};
         return TPaperSelectionCommands::Of(p).SelectPolygon(TCommandContext::Interactive(d.F()), l,
                                                             poly, 3, 1) &&
                TPaperSelectionCommands::Of(p).InvertSelection(TCommandContext::Interactive(d.F()),
                                                               l) &&
                TPaperSelectionCommands::Of(p).ExpandMaskBy(l, -1, true, 0, 3) &&
                TPaperSelectionCommands::Of(p).ShrinkMaskBy(l, -1, true, 0, 2) &&
                TPaperSelectionCommands::Of(p).OffsetMask({3, 2}, true) &&
                TPaperSelectionCommands::Of(p).InflateMaskOnePixel(
                    TCommandContext::Interactive(d.F()), l, -1, true) &&
                TPaperSelectionCommands::Of(p).SetShowSelectionOutline(true, true) &&
                TPaperSelectionCommands::Of(p).LayerFromSelection(
                    TCommandContext::Interactive(d.F()), l, -1, 0, false);
       }},
      {"paste",
       [](TestDocument& d) {
         TMTC picture(40, 30);
         for (int32_t y = 0; y < 30; ++y)
           for (int32_t x = 0; x < 40; ++x)
             *PixelAddress32(picture, x, y) = 0xC0000000u | uint32_t(x * 5 << 16 | y * 7);
         return TPaperLayerCommands::Of(d.P()).PasteAsNewLayer(
                    TCommandContext::Interactive(d.F()), picture, nullptr, testing::kNamePicture) &&
                TPaperLayerCommands::Of(d.P()).PasteIntoLayer(TCommandContext::Interactive(d.F()),
                                                              0, picture, nullptr, {});
       }},
      {"cut",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return TPaperSelectionCommands::Of(p).SetSelectionEnabled(true, true) &&
                TPaperSelectionCommands::Of(p).CutSelection(TCommandContext::Interactive(d.F()),
                                                            TPaperState::Of(p).CurrentLayerIndex(),
                                                            -1);
       }},
      {"fills",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const TPoint triangle[] = {{5, 5}, {50, 12}, {20, 40}};
         return TPaperFillCommands::Of(p).FillLayer(TCommandContext::Interactive(d.F()), 0,
                                                    0x336699, true) &&
                TPaperFillCommands::Of(p).GradationFill(TCommandContext::Interactive(d.F()), 1,
                                                        {3.4f, 5}, {60.6f, 40}, false) &&
                TPaperFillCommands::Of(p).FillRectArea(TCommandContext::Interactive(d.F()), 0,
                                                       {40, 30}, {10, 5}, true) &&
                TPaperFillCommands::Of(p).FillPolygonArea(TCommandContext::Interactive(d.F()), 1,
                                                          triangle, 3) &&
                TPaperFillCommands::Of(p).FillEllipseArea(TCommandContext::Interactive(d.F()), 0, 0,
                                                          {-10, -5}, {40, 30});
       }},
      {"alpha fills",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return TPaperFillCommands::Of(p).SetLayerAlpha(TCommandContext::Interactive(d.F()), 1,
                                                        90) &&
                TPaperFillCommands::Of(p).InvertLayerAlpha(TCommandContext::Interactive(d.F()),
                                                           0) &&
                TPaperFillCommands::Of(p).SelectionToLayerAlpha(TCommandContext::Interactive(d.F()),
                                                                1, -1);
       }},
      {"seed fill, magic eraser and wand",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return TPaperFillCommands::Of(p).BucketFill(TCommandContext::Interactive(d.F()), 0,
                                                     {30, 20}, false, false) &&
                TPaperFillCommands::Of(p).BucketFill(TCommandContext::Interactive(d.F()), 1,
                                                     {20, 24}, true, true) &&
                TPaperFillCommands::Of(p).SelectByColor(TCommandContext::Interactive(d.F()), 0,
                                                        {30, 20}, kCombineAdd, false);
       }},
      {"text drawn and as a selection",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
         const uint8_t font[60] = {12, 0, 0, 0, 1, 2, 3};
         TTextRecord text;
         text.FontRecord = font;
         text.FontName = testing::kFontGothic;
         text.Value1 = 14;
         text.Point = {8, 10};
         return Glyphs(d, l) &&
                TPaperFillCommands::Of(p).CommitText(TCommandContext::Interactive(d.F()), l, false,
                                                     0, &text) &&
                Glyphs(d, l) &&
                TPaperFillCommands::Of(p).CommitText(TCommandContext::Interactive(d.F()), l, true,
                                                     kCombineAdd, &text);
       }},
      {"selection fill",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return TPaperSelectionCommands::Of(p).SetSelectionEnabled(true, true) &&
                TPaperFillCommands::Of(p).FillSelection(TCommandContext::Interactive(d.F()),
                                                        TPaperState::Of(p).CurrentLayerIndex(),
                                                        0x3080C0);
       }},
      {"colour range",
       [](TestDocument& d) {
         TColorRangeParams params;
         std::vector<TColorRangeEntry> list(1);
         list[0].Color = 0xC02010;
         list[0].Range = 40;
         params.Count = 1;
         return TPaperSelectionCommands::Of(d.P()).ApplyColorRange(
             TCommandContext::Interactive(d.F()), 0, list, params, -1);
       }},
  };
  for (const TFilterEntry& row : FilterTable()) {
    if (!row.Routine || (row.Dialog && row.Kind != 54 && !ui.records.count(row.Kind))) continue;
    rows.push_back({row.Action, [&row](TestDocument& d) {
                      return ExecFilter(row, d.P(), *d.F(),
                                        TPaperState::Of(d.P()).CurrentLayerIndex(), false);
                    }});
  }
  return rows;
}

}  // namespace kp::testing
