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
#include "document/commands/canvas.h"
#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_transform.h"
#include "document/commands/layer_visible.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/paste.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/commands/visibility.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/paper_gradation.h"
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

// Builds a list of named steps, each running recorded commands with fixed values on a document and
// answering whether they all succeeded. InstallEndToEndFilterRecords has to fill the scripted
// dialog before EndToEndRows is called, because the filter rows are picked by the records present
// at that moment. A row leaves its changes in the document, so in a shared session later rows
// start from what earlier ones made. Commands in a row are chained with &&, so the first failure
// stops the rest. The host and renderer are held by reference and must outlive the rows.
struct Row {
  const char* name;
  std::function<bool(TestDocument&)> run;
};

// The records the scripted filter dialog answers with, by kind (the
// gradient map takes its stops).
inline void InstallEndToEndFilterRecords(ScriptedFilterUi& ui) {
  // These records also decide which dialog filters EndToEndRows takes in, so a filter whose record
  // is dropped here loses its row.
  ScriptChangingFilterRecords(ui);
  // Shared ownership keeps the stops alive in ui after this function returns; both are set before
  // the layout is updated.
  auto stops = std::make_shared<CColorSlotGroup>();
  stops->SetStopColor(0, 0xFF2040E0u, 0x10000, 255);
  stops->SetStopColor(1, 0xFFE0C010u, 0x10000, 200);
  stops->UpdateLayout();
  ui.gradStops = stops;
}

// Glyph-like coverage in the work channel over the layer's block: three
// graded strokes of a letter.
inline bool Glyphs(TestDocument& d, int32_t layer) {
  // Loading comes first because the strokes are written into the channel this call prepares; any
  // result but kFailed goes on.
  if (IDocumentWork::Of(d.P()).LoadFlowImage(*d.F(), layer, false) == TFlowLoad::kFailed)
    return false;
  TChannel& channel = d.F()->Channel;
  const TRasterSize block = TPaperState::Of(d.P()).LayerAt(layer)->BlockSize();
  // The drawing stays within 40 × 30 pixels and within the layer's block: a 64 × 48 block gives 40
  // × 30, a 20 × 10 block gives 20 × 10. A block of 6 pixels or less in either direction gets no
  // coverage, and the answer is still true.
  const int32_t w = std::min(block.Width, 40), h = std::min(block.Height, 30);
  // The loops write without further checks, so the channel must cover the whole area.
  if (channel.Width < w || channel.Height < h) return false;
  for (int32_t y = 6; y < h; ++y)
    for (int32_t x = 6; x < w; ++x) {
      // The stem is columns 10 to 13, the bar rows 16 to 18, and the arm a diagonal band four
      // pixels wide: columns 14 to 17 in row 6, moving one to the right with each row.
      const bool stem = x >= 10 && x < 14, bar = y >= 16 && y < 19, arm = x - y >= 8 && x - y < 12;
      // The remainder is at most 135, so coverage runs from 120 to 255: it fits the byte and is
      // never zero inside a stroke. At (10, 6) it is 120 + 100 = 220; at (12, 16) the sum 164
      // wraps to 28 and gives 148.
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
         // The chosen procedure stays selected after a row, so every stroke row selects its own
         // before it draws.
         IDocumentSession::Of(d.P()).SelectStrokeProc(1);
         d.stroke.SetPenKind(0);
         return Draw(d, Wave(30, 24));
       }},
      {"managed stroke",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         // Forty points at a step of 2 run from x = 6 to x = 84, so on a canvas 64 pixels wide the
         // stroke leaves by the right edge.
         return Draw(d, Wave(40, 16));
       }},
      {"figure stroke",
       [](TestDocument& d) {
         // The line and shape tools draw without smoothing.
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         CStrokeMngr& manager = *IDocumentSession::Of(d.P()).StrokeManager();
         // The manager belongs to the document and outlives the row, so its smoothing is kept here
         // and put back below. The result is held in ok so that a failed stroke still restores
         // both settings.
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
         // The result is carried along instead of returned early, so the pen kind is set back to
         // kPenPen even when a stroke fails; otherwise later rows would draw with the eraser or
         // airbrush.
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
         // The second stroke runs only if the first succeeded, and the tone is switched off in
         // either case.
         const bool ok = Draw(d, Wave(24, 22)) && Draw(d, Wave(10, 34));
         d.stroke.SetUseTone(false);
         return ok;
       }},
      {"gradation stroke",
       [](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         // The line is set before the stroke begins. Only the stroke's gradation switch is undone
         // afterwards; the line stays in the document.
         TPaperState::Of(d.P()).DocumentGradation().SetGradationLine({4, 4}, {60, 40});
         d.stroke.SetUseGradation(true);
         const bool ok = Draw(d, Wave(30, 20));
         d.stroke.SetUseGradation(false);
         return ok;
       }},
      {"bitmap-nib stroke",
       [&host, &renderer](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         // The nib exists only during this call: DrawWithBitmapNib takes it away again and
         // restores the renderer's falloff, geometry and option, so the following rows paint with
         // the usual nib.
         return DrawWithBitmapNib(host.toolWindow, renderer, d, Wave(24, 18), Wave(16, 30));
       }},
      {"new layer and density",
       [](TestDocument& d) {
         // The layer is created first, so that the density command has a layer 1 even in a
         // document that had just one.
         return CNewLayerCommand(1, 64, 48, 5, 200, 0x80FF2010, testing::kNameFill, true).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CLayerDensityCommand(1, 99).Run(d.P(), TCommandContext::Interactive(nullptr));
       }},
      {"blend, visibility, dither, protection",
       [](TestDocument& d) {
         return CLayerBlendModeCommand(0, 7).Run(d.P(), TCommandContext::Interactive(nullptr)) &&
                CLayerVisibleCommand(1, false).Run(d.P(), TCommandContext::Interactive(nullptr)) &&
                CLayerDitherCommand(0, true, 40).Run(d.P(), TCommandContext::Interactive(nullptr)) &&
                CProtectAlphaCommand(1, 1).Run(d.P(), TCommandContext::Interactive(nullptr));
       }},
      {"duplicate, move, rename, delete",
       [](TestDocument& d) {
         // Duplicating comes first because the move and the delete name index 2: a document of two
         // layers has only 0 and 1 until the copy is made. The delete then brings the count back
         // to where it began.
         return CDuplicateLayerCommand(1).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CMoveLayerCommand(0, 2).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CRenameLayerCommand(1, testing::kNameNewName).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CDeleteLayerCommand(2).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"offset and merge down",
       [](TestDocument& d) {
         return COffsetLayerCommand(1, 5, -3).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CMergeDownCommand(1, 0x30003).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"layer transforms",
       [](TestDocument& d) {
         // The steps switch between layers 1 and 0, and each works on what the earlier ones left,
         // so their order is part of the result.
         return CTransformLayerCommand(1, kFlipHorizontal).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CRotateLayer90Command(0, true).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CRotateLayerCommand(1, 20.0f).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CScaleLayerCommand(0, 40, 30).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CTransformLayerInMaskCommand(1, -1, kFlipVertical).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"link groups",
       [](TestDocument& d) {
         return CLayerLinkCommand(1, true).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CLinkGroupVisibleCommand(0, 2, false).Run(d.P(), TCommandContext::Interactive(nullptr));
       }},
      {"canvas size",
       [](TestDocument& d) {
         return CCanvasSizeCommand(80, 60, 4, false).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"image turned and flipped",
       [](TestDocument& d) {
         return CRotateImageCommand(true).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CTransformLayersCommand(kImageFlipHorizontal, true).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"background and merge visible",
       [](TestDocument& d) {
         return CBackgroundColourCommand(0x336699).Run(d.P(), TCommandContext::Interactive(nullptr)) &&
                CMergeVisibleCommand(1, 0x30003).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"trim and resample",
       [](TestDocument& d) {
         // The resampling starts from the trimmed image, so swapping the two would give other
         // pixels.
         return CTrimImageCommand(0, {4, 4, 50, 36}).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CResampleCommand(70, 50, false).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"masks",
       [](TestDocument& d) {
         TPaper& p = d.P();
         // The current layer is looked up when the row runs, not when the table is built, because
         // earlier rows in the session may have changed it.
         const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
         // Each step leans on the one before: the ellipse gives mask 1 content, the duplicate
         // copies it, and the rename and the combining then name mask 2.
         return CNewMaskCommand(l, 1).Run(p, TCommandContext::Interactive(d.F())) &&
                CSelectShapeCommand::Ellipse(l, 1, {4, 4}, {40, 30}, 0).Run(p, TCommandContext::Interactive(d.F())) &&
                CDuplicateMaskCommand(l, 1).Run(p, TCommandContext::Interactive(d.F())) &&
                CRenameMaskCommand(l, 2, testing::kNameSelection).Run(p, TCommandContext::Interactive(d.F())) &&
                CCombineMasksCommand(l, 0, 2, 1).Run(p, TCommandContext::Interactive(d.F())) &&
                CSelectMaskCommand(l, 0).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"selections",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
         // The command gets a pointer and a count, so the 3 passed below must match this array;
         // the array lives until the row returns.
         const TPoint poly[] = {{3, 3}, {50, 10}, {20, 40}};
         // The polygon comes first so that the inversion, resizing, offset and final new layer
         // have a selection to work on.
         return CSelectShapeCommand::Polygon(l, poly, 3, 1).Run(p, TCommandContext::Interactive(d.F())) &&
                CInvertSelectionCommand(l).Run(p, TCommandContext::Interactive(d.F())) &&
                CResizeMaskCommand(l, -1, 0, 3, true).Run(p, TCommandContext::Interactive(nullptr)) &&
                CResizeMaskCommand(l, -1, 0, 2, false).Run(p, TCommandContext::Interactive(nullptr)) &&
                COffsetMaskCommand({3, 2}).Run(p, TCommandContext::Interactive(nullptr)) &&
                CInflateMaskCommand(l, -1, true, false).Run(p, TCommandContext::Interactive(d.F())) &&
                CSelectionFlagCommand::Outline(true).Run(p, TCommandContext::Interactive(nullptr)) &&
                CLayerFromSelectionCommand(l, -1, 0, false).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"paste",
       [](TestDocument& d) {
         TMTC picture(40, 30);
         // Every pixel differs from its neighbours, so a shifted or turned paste would show. The
         // largest products, 39 * 5 = 195 and 29 * 7 = 203, fit in a byte and do not spill into
         // the next channel: the last pixel is 0xC0C300CB.
         for (int32_t y = 0; y < 30; ++y)
           for (int32_t x = 0; x < 40; ++x)
             *PixelAddress32(picture, x, y) = 0xC0000000u | uint32_t(x * 5 << 16 | y * 7);
         return CPasteAsNewLayerCommand(picture, nullptr, testing::kNamePicture).Run(d.P(), TCommandContext::Interactive(d.F())) &&
                CPasteIntoLayerCommand(0, picture, nullptr, {}).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
      {"cut",
       [](TestDocument& d) {
         TPaper& p = d.P();
         // Use of the selection is switched on before the cut and is not switched off again, so
         // later rows in the same session start with it on.
         return CSelectionFlagCommand::Use(true).Run(p, TCommandContext::Interactive(nullptr)) &&
                CCutSelectionCommand(TPaperState::Of(p).CurrentLayerIndex(), -1).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"fills",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const TPoint triangle[] = {{5, 5}, {50, 12}, {20, 40}};
         // The values take in awkward input: the gradation has fractional end points, the
         // rectangle's second corner lies above and to the left of its first, and the ellipse
         // begins at negative coordinates.
         return CFillLayerCommand(0, 0x336699, true).Run(p, TCommandContext::Interactive(d.F())) &&
                CGradationFillCommand(1, {3.4f, 5}, {60.6f, 40}, false).Run(p, TCommandContext::Interactive(d.F())) &&
                CFillRectCommand(0, {40, 30}, {10, 5}, true).Run(p, TCommandContext::Interactive(d.F())) &&
                CFillPolygonCommand(1, triangle, 3).Run(p, TCommandContext::Interactive(d.F())) &&
                CFillEllipseCommand(0, 0, {-10, -5}, {40, 30}).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"alpha fills",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return CLayerAlphaCommand::Fill(1, 90).Run(p, TCommandContext::Interactive(d.F())) &&
                CLayerAlphaCommand::Invert(0).Run(p, TCommandContext::Interactive(d.F())) &&
                CLayerAlphaCommand::FromSelection(1, -1).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"seed fill, magic eraser and wand",
       [](TestDocument& d) {
         TPaper& p = d.P();
         // The two bucket fills pass both switches off and then both on, so the recording holds
         // each setting.
         return CBucketFillCommand(0, {30, 20}, false, false).Run(p, TCommandContext::Interactive(d.F())) &&
                CBucketFillCommand(1, {20, 24}, true, true).Run(p, TCommandContext::Interactive(d.F())) &&
                CMagicWandCommand(0, {30, 20}, kCombineAdd, false).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"text drawn and as a selection",
       [](TestDocument& d) {
         TPaper& p = d.P();
         const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
         // The bytes after the first seven are zero. The text record keeps only a pointer to this
         // array, so it has to stay in scope until both commits have run.
         const uint8_t font[60] = {12, 0, 0, 0, 1, 2, 3};
         TTextRecord text;
         text.FontRecord = font;
         text.FontName = testing::kFontGothic;
         text.Value1 = 14;
         text.Point = {8, 10};
         // Glyphs supplies the letters' coverage in place of real text. It is called again before
         // the second commit so that the selection does not depend on what the first commit left
         // in the work channel.
         return Glyphs(d, l) &&
                CCommitTextCommand(l, false, 0, &text).Run(p, TCommandContext::Interactive(d.F())) &&
                Glyphs(d, l) &&
                CCommitTextCommand(l, true, kCombineAdd, &text).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"selection fill",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return CSelectionFlagCommand::Use(true).Run(p, TCommandContext::Interactive(nullptr)) &&
                CFillSelectionCommand(TPaperState::Of(p).CurrentLayerIndex(), 0x3080C0).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"colour range",
       [](TestDocument& d) {
         TColorRangeParams params;
         // The list has one entry, and params.Count below must say the same.
         std::vector<TColorRangeEntry> list(1);
         list[0].Color = 0xC02010;
         list[0].Range = 40;
         params.Count = 1;
         return CColourRangeCommand(0, list, params, -1).Run(d.P(), TCommandContext::Interactive(d.F()));
       }},
  };
  // The lambda holds the table entry by reference, so the entries have to live as long as the
  // returned rows.
  for (const TFilterEntry& row : FilterTable()) {
    // A filter without a routine gets no row, nor does one with a dialog but no scripted answer:
    // kind 62 is kept because records[62] was filled. Kind 54 is let through without a record, and
    // filters without a dialog need none.
    if (!row.Routine || (row.Dialog && row.Kind != 54 && !ui.records.count(row.Kind))) continue;
    rows.push_back({row.Action, [&row](TestDocument& d) {
                      return ExecFilter(row, d.P(), *d.F(),
                                        TPaperState::Of(d.P()).CurrentLayerIndex(), false);
                    }});
  }
  return rows;
}

}  // namespace kp::testing
