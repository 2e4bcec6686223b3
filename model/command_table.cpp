/*
 * Holds the program's commands as one fixed table and answers what the menus and shortcuts need of
 * it: a command's caption, whether it is enabled or ticked now, and its handler. A command is
 * known by its name; CommandIndex turns the name into a row number, and the dispatcher keeps its
 * handlers under that same number. UpdateCommand weighs a row's rule against a TCommandState
 * snapshot and changes nothing itself, and Execute repeats that test on a fresh snapshot just
 * before it calls the handler. The menu tree refers to commands by name and to captions by text
 * id, so names there must match the table letter for letter.
 */
#include "model/command_table.h"

#include <cmath>

#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

namespace {

using R = TCommandRule;

// A row gives the name, the category, the caption's text id, a raw caption used when that id is
// kNoText, the shortcut (0 for none), the rule, the flags, a caption suffix and an argument. The
// meaning of the argument depends on the command: the Wait rows hold their menu entry 0 to 9, the
// DockView rows their index 1 to 10 into dockViewStates. Handlers are stored by row number, so a
// new row shifts the numbers after it, which matters to whoever keeps an index rather than a name.
const TCommandEntry kCommandRows[] = {
    {"ActFileNew", "file", TextId::CmdFileNew, nullptr, 0x404E, R::NoCapture, 0, nullptr, 0},
    {"ActFileNewFromCB", "file", TextId::CmdFileNewFromCB, nullptr, 0x6056, R::ClipboardImage, 0, nullptr, 0},
    {"ActFileOpen", "file", TextId::CmdFileOpen, nullptr, 0x404F, R::NoCapture, 0, nullptr, 0},
    {"ActEventOpen", "event", TextId::CmdEventOpen, nullptr, 0xC04F, R::NoCapture, 0, nullptr, 0},
    {"ActFileClose", "file", TextId::CmdFileClose, nullptr, 0x4073, R::Idle, 0, nullptr, 0},
    {"ActFileSave", "file", TextId::CmdFileSave, nullptr, 0x4053, R::SavableWithPathOrChanges, 0, nullptr, 0},
    {"ActFileSaveAs", "file", TextId::CmdFileSaveAs, nullptr, 0x6053, R::Savable, 0, nullptr, 0},
    {"ActEventSaveAs", "event", TextId::CmdEventSaveAs, nullptr, 0xC053, R::SaveEvents, 0, nullptr, 0},
    {"ActFileRevert", "file", TextId::CmdFileRevert, nullptr, 0, R::Revert, 0, nullptr, 0},
    {"ActFileNewFromTwain32", "file", TextId::CmdFileNewFromTwain32, nullptr, 0, R::Always, 0, nullptr, 0},
    {"ActLyrSaveAs", "file", TextId::CmdLyrSaveAs, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActFileSaveAuto", "file", TextId::CmdFileSaveAuto, nullptr, 0, R::Savable, 0, nullptr, 0},
    {"ActFilePrinterSetup", "file", TextId::CmdFilePrinterSetup, nullptr, 0x6050, R::Always, 0, nullptr, 0},
    {"ActFilePrintPreview", "file", TextId::CmdFilePrintPreview, nullptr, 0x4050, R::Print, 0, nullptr, 0},
    {"ActFilePrint", "file", TextId::CmdFilePrint, nullptr, 0xC050, R::Print, 0, nullptr, 0},
    {"ActEventUpload", "event", TextId::CmdEventUpload, nullptr, 0, R::NoCapture, 0, nullptr, 0},
    {"ActFileExit", "file", TextId::CmdFileExit, nullptr, 0x4051, R::Always, 0, nullptr, 0},
    {"ActEditUndo", "edit", TextId::CmdEditUndo, nullptr, 0x405A, R::Undo, 0, nullptr, 0},
    {"ActEditRedo", "edit", TextId::CmdEditRedo, nullptr, 0x4059, R::Redo, 0, nullptr, 0},
    {"ActEditUndoClear", "edit", TextId::CmdEditUndoClear, nullptr, 0, R::UndoClear, 0, nullptr, 0},
    {"ActEditCut", "edit", TextId::CmdEditCut, nullptr, 0x4058, R::Cut, 0, nullptr, 0},
    {"ActEditCopyLayer", "edit", TextId::CmdEditCopyLayer, nullptr, 0x4043, R::CopyLayer, 0, nullptr, 0},
    {"ActEditCopyImage", "edit", TextId::CmdEditCopyImage, nullptr, 0x6043, R::EditAnyTime, 0, nullptr, 0},
    {"ActEditPasteNew", "edit", TextId::CmdEditPasteNew, nullptr, 0x4056, R::PasteNew, 0, nullptr, 0},
    {"ActEditFill", "edit", TextId::CmdEditFill, nullptr, 0, R::EditLockFree, 0, "\tInsert", 0},
    {"ActEditDelete", "edit", TextId::CmdEditDelete, nullptr, 0, R::Delete, 0, "\tBackSpace, Delete", 0},
    {"ActEditDens2A", "edit", TextId::CmdEditDens2A, nullptr, 0, R::Dens2A, 0, nullptr, 0},
    {"ActEventRecStop", "event", TextId::CmdEventRecStop, nullptr, 0, R::StopRecording, 0, nullptr, 0},
    {"ActEditPresetFile", "edit", TextId::CmdEditPresetFile, nullptr, 0, R::Always, 0, nullptr, 0},
    {"ActEditOpt", "edit", TextId::CmdEditOpt, nullptr, 0x404B, R::Always, 0, nullptr, 0},
    {"ActImgSize", "Image", TextId::CmdImgSize, nullptr, 0xC043, R::Edit, 0, nullptr, 0},
    {"ActImgReso", "Image", TextId::CmdImgReso, nullptr, 0xC049, R::Edit, 0, nullptr, 0},
    {"ActImgCanvasCol", "Image", TextId::CmdImgCanvasCol, nullptr, 0, R::ImageCanvasColor, 0, nullptr, 0},
    {"ActImgDPI", "Image", TextId::CmdImgDPI, nullptr, 0, R::Always, 0, nullptr, 0},
    {"ActImgTrim", "Image", TextId::CmdImgTrim, nullptr, 0, R::UseSelection, 0, nullptr, 0},
    {"ActImgFlipH", "Image", TextId::CmdImgFlipH, nullptr, 0x4052, R::Edit, 0, nullptr, 0},
    {"ActImgFlipV", "Image", TextId::CmdImgFlipV, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActImgInvert", "Image", TextId::CmdImgInvert, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActImgRot180", "Image", TextId::CmdImgRot180, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActImgRot90", "Image", TextId::CmdImgRot90, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActImgRot270", "Image", TextId::CmdImgRot270, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActLyrNew", "layer", TextId::CmdLyrNew, nullptr, 0x604E, R::NewLayer, 0, nullptr, 0},
    {"ActLyrDup", "layer", TextId::CmdLyrDup, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrDel", "layer", TextId::CmdLyrDel, nullptr, 0, R::DeleteLayer, 0, nullptr, 0},
    {"ActLyrSelDup", "layer", TextId::CmdLyrSelDup, nullptr, 0x404A, R::LayerFromSelection, 0, nullptr, 0},
    {"ActLyrSelNew", "layer", TextId::CmdLyrSelNew, nullptr, 0x604A, R::LayerFromSelection, 0, nullptr, 0},
    {"ActLyrClearA", "layer", TextId::CmdLyrClearA, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrFillA", "layer", TextId::CmdLyrFillA, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrInvertA", "layer", TextId::CmdLyrInvertA, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrSel2A", "layer", TextId::CmdLyrSel2A, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActLyrProtectA", "layer", TextId::CmdLyrProtectA, nullptr, 0, R::ProtectAlpha, 0, nullptr, 0},
    {"ActLyrMergeD", "layer", TextId::CmdLyrMergeD, nullptr, 0x4045, R::MergeDown, 0, nullptr, 0},
    {"ActLyrMergeV", "layer", TextId::CmdLyrMergeV, nullptr, 0, R::MergeVisibleFlat, 0, nullptr, 0},
    {"ActLyrMergeV2", "layer", TextId::CmdLyrMergeV2, nullptr, 0x6045, R::MergeVisible, 0, nullptr, 0},
    {"ActLyrRot90", "layer", TextId::CmdLyrRot90, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrRot270", "layer", TextId::CmdLyrRot270, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrRot", "layer", TextId::CmdLyrRot, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrScale", "layer", TextId::CmdLyrScale, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actLyrFlipLR", "layer", TextId::CmdLyrFlipLR, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actLyrFlipTB", "layer", TextId::CmdLyrFlipTB, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actLyrRot180", "layer", TextId::CmdLyrRot180, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActLyrGroupI", "layer", TextId::CmdLyrGroupI, nullptr, 0x4047, R::Link, 0, nullptr, 0},
    {"ActLyrGroupO", "layer", TextId::CmdLyrGroupO, nullptr, 0x6047, R::Unlink, 0, nullptr, 0},
    {"ActLyrMergeG", "layer", TextId::CmdLyrMergeG, nullptr, 0, R::MergeLinkGroup, 0, nullptr, 0},
    {"ActLyrGroupDel", "layer", TextId::CmdLyrGroupDel, nullptr, 0, R::DeleteLinkGroup, 0, nullptr, 0},
    {"ActLyrTrimOut", "layer", TextId::CmdLyrTrimOut, nullptr, 0, R::TrimLayer, 0, nullptr, 0},
    {"ActLyrOpt", "layer", TextId::CmdLyrOpt, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActViewCurLyr", "view", TextId::CmdViewCurLyr, nullptr, 0, R::ShowOnlyLayer, 0, nullptr, 0},
    {"ActViewAllLyr", "view", TextId::CmdViewAllLyr, nullptr, 0, R::ShowAllLayers, 0, nullptr, 0},
    {"ActViewNoLyr", "view", TextId::CmdViewNoLyr, nullptr, 0, R::HideAllLayers, 0, nullptr, 0},
    {"ActViewFlipLyr", "view", TextId::CmdViewFlipLyr, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActSelAll", "select", TextId::CmdSelAll, nullptr, 0x4041, R::Edit, 0, nullptr, 0},
    {"ActSelCancel", "select", TextId::CmdSelCancel, nullptr, 0x4044, R::UseSelection, 0, nullptr, 0},
    {"ActSelInvert", "select", TextId::CmdSelInvert, nullptr, 0x6049, R::UseSelection, 0, nullptr, 0},
    {"ActSelColorRange", "select", TextId::CmdSelColorRange, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActSelEnable", "select", TextId::CmdSelEnable, nullptr, 0, R::SelectionEnabled, 0, nullptr, 0},
    {"ActSelExp1", "select", TextId::CmdSelExp1, nullptr, 0, R::UseSelectionLockFree, 0, nullptr, 0},
    {"ActSelCol1", "select", TextId::CmdSelCol1, nullptr, 0, R::UseSelectionLockFree, 0, nullptr, 0},
    {"ActSelExp", "select", TextId::CmdSelExp, nullptr, 0, R::UseSelectionLockFree, 0, nullptr, 0},
    {"ActSelCol2", "select", TextId::CmdSelCol2, nullptr, 0, R::UseSelectionLockFree, 0, nullptr, 0},
    {"ActMaskNew", "select", TextId::CmdMaskNew, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActMaskNewFromLyrD", "select", TextId::CmdMaskNewFromLyrD, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActMaskNewFromLyrA", "select", TextId::CmdMaskNewFromLyrA, nullptr, 0, R::Edit, 0, nullptr, 0},
    {"ActMaskDup", "select", TextId::CmdMaskDup, nullptr, 0, R::UseSelection, 0, nullptr, 0},
    {"ActMaskDel", "select", TextId::CmdMaskDel, nullptr, 0, R::DeleteMask, 0, nullptr, 0},
    {"ActMaskTrimOut", "select", TextId::CmdMaskTrimOut, nullptr, 0, R::TrimMask, 0, nullptr, 0},
    {"ActMaskOption", "select", TextId::CmdMaskOption, nullptr, 0, R::MaskOptions, 0, nullptr, 0},
    {"ActFilterRepeat", "filter", TextId::CmdFilterRepeat, nullptr, 0x4046, R::FilterRepeat, 0, nullptr, 0},
    {"actFilterLevels4", "filter", TextId::CmdFilterLevels4, nullptr, 0x404C, R::EditLockFree, 0, nullptr, 0},
    {"actFilterGamma4", "filter", TextId::CmdFilterGamma4, nullptr, 0x4042, R::EditLockFree, 0, nullptr, 0},
    {"actFilterContrast4", "filter", TextId::CmdFilterContrast4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterHLS4", "filter", TextId::CmdFilterHLS4, nullptr, 0x4055, R::EditLockFree, 0, nullptr, 0},
    {"actFilterMono", "filter", TextId::CmdFilterMono, nullptr, 0x6055, R::EditLockFree, 0, nullptr, 0},
    {"actFilterNega", "filter", TextId::CmdFilterNega, nullptr, 0x4049, R::EditLockFree, 0, nullptr, 0},
    {"actFilterSolarization", "filter", TextId::CmdFilterSolarization, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterMonotone", "filter", TextId::CmdFilterMonotone, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterPoster4", "filter", TextId::CmdFilterPoster4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterGradateMap", "filter", TextId::CmdFilterGradateMap, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterBlur", "filter", TextId::CmdFilterBlur, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterBlurStrong", "filter", TextId::CmdFilterBlurStrong, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterBlurMove4", "filter", TextId::CmdFilterBlurMove4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterBlurZoom", "filter", TextId::CmdFilterBlurZoom, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterGauss", "filter", TextId::CmdFilterGauss, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterSharp4", "filter", TextId::CmdFilterSharp4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterSharpStrong4", "filter", TextId::CmdFilterSharpStrong4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterSharpCustom4", "filter", TextId::CmdFilterSharpCustom4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterCloud", "filter", TextId::CmdFilterCloud, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterCloud2", "filter", TextId::CmdFilterCloud2, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterRock", "filter", TextId::CmdFilterRock, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterPlasma", "filter", TextId::CmdFilterPlasma, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterTile", "filter", TextId::CmdFilterTile, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterFloor", "filter", TextId::CmdFilterFloor, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterLighting", "filter", TextId::CmdFilterLighting, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterTwist", "filter", TextId::CmdFilterTwist, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterWave", "filter", TextId::CmdFilterWave, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterPolar", "filter", TextId::CmdFilterPolar, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterFlipLR", "filter", TextId::CmdFilterFlipLR, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterFlipTB", "filter", TextId::CmdFilterFlipTB, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterRot180", "filter", TextId::CmdFilterRot180, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterRotate4", "filter", TextId::CmdFilterRotate4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterZoom4", "filter", TextId::CmdFilterZoom4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterNoise4", "filter", TextId::CmdFilterNoise4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterDifuse", "filter", TextId::CmdFilterDifuse, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterMosaic4", "filter", TextId::CmdFilterMosaic4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterMedian4", "filter", TextId::CmdFilterMedian4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterEmboss4", "filter", TextId::CmdFilterEmboss4, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterFindEdge", "filter", TextId::CmdFilterFindEdge, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterHalftone", "filter", TextId::CmdFilterHalftone, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"actFilterCustom55", "filter", TextId::CmdFilterCustom55, nullptr, 0, R::EditLockFree, 0, nullptr, 0},
    {"ActViewZoomI", "view", TextId::CmdViewZoomI, nullptr, 0x406B, R::Idle, 0, nullptr, 0},
    {"ActViewZoomO", "view", TextId::CmdViewZoomO, nullptr, 0x406D, R::Idle, 0, nullptr, 0},
    {"ActViewZoomCancel", "view", TextId::CmdViewZoomCancel, nullptr, 0x0076, R::ZoomNotOne, 0, nullptr, 0},
    {"ActViewAtcualPixel", "view", TextId::CmdViewAtcualPixel, nullptr, 0x0077, R::FitDiffers, 0, nullptr, 0},
    {"ActViewSizeFit", "view", TextId::CmdViewSizeFit, nullptr, 0, R::SizeToCanvas, 0, nullptr, 0},
    {"ActViewSel", "view", TextId::CmdViewSel, nullptr, 0, R::SelectionOutline, 0, nullptr, 0},
    {"ActViewGrid", "view", TextId::CmdViewGrid, nullptr, 0x4048, R::Grid, 0, nullptr, 0},
    {"ActViewCanvasCol", "view", TextId::CmdViewCanvasCol, nullptr, 0, R::ViewCanvasColor, 0, nullptr, 0},
    {"ActViewBGPat", "view", TextId::CmdViewBGPat, nullptr, 0, R::ViewPattern, 0, nullptr, 0},
    {"ActViewAA", "view", TextId::CmdViewAA, nullptr, 0x0078, R::Antialias, 0, nullptr, 0},
    {"ActViewRot0", "view", TextId::CmdViewRot0, nullptr, 0, R::HasWindow, 0, nullptr, 0},
    {"ActViewRot90", "view", TextId::CmdViewRot90, nullptr, 0, R::HasWindow, 0, nullptr, 0},
    {"ActViewRot180", "view", TextId::CmdViewRot180, nullptr, 0, R::HasWindow, 0, nullptr, 0},
    {"ActViewRot270", "view", TextId::CmdViewRot270, nullptr, 0, R::HasWindow, 0, nullptr, 0},
    {"ActEventPause", "event", TextId::CmdEventPause, nullptr, 0, R::EventPause, 0, "\tEnter", 0},
    {"ActEventStep", "event", TextId::CmdEventStep, nullptr, 0x400D, R::EventStep, 0, nullptr, 0},
    {"ActEventStop", "event", TextId::CmdEventStop, nullptr, 0x600D, R::EventStop, 0, nullptr, 0},
    {"ActEventWait0", "event", TextId::CmdEventWait0, nullptr, 0, R::Wait, 0, nullptr, 0},
    {"ActEventWait1", "event", TextId::CmdEventWait1, nullptr, 0, R::Wait, 0, nullptr, 1},
    {"ActEventWait2", "event", TextId::CmdEventWait2, nullptr, 0, R::Wait, 0, nullptr, 2},
    {"ActEventWait3", "event", TextId::CmdEventWait3, nullptr, 0, R::Wait, 0, nullptr, 3},
    {"ActEventWait4", "event", TextId::CmdEventWait4, nullptr, 0, R::Wait, 0, nullptr, 4},
    {"ActEventWait5", "event", TextId::CmdEventWait5, nullptr, 0, R::Wait, 0, nullptr, 5},
    {"ActEventWait6", "event", TextId::CmdEventWait6, nullptr, 0, R::Wait, kCmdHidden, nullptr, 6},
    {"ActEventWait7", "event", TextId::CmdEventWait7, nullptr, 0, R::Wait, kCmdHidden, nullptr, 7},
    {"ActEventWait8", "event", TextId::CmdEventWait8, nullptr, 0, R::Wait, kCmdHidden, nullptr, 8},
    {"ActEventWait9", "event", TextId::CmdEventWait9, nullptr, 0, R::Wait, kCmdHidden, nullptr, 9},
    {"actShowToolBox", "window", TextId::CmdShowToolBox, nullptr, 0x4030, R::ToolBox, 0, nullptr, 0},
    {"actShowCtrlWindow", "window", TextId::CmdShowCtrlWindow, nullptr, 0x4031, R::DockView, 0, nullptr, 1},
    {"actShowPreviewWindow", "window", TextId::CmdShowPreviewWindow, nullptr, 0x4032, R::DockView, 0, nullptr, 2},
    {"ActShowInfomationView", "window", TextId::CmdShowInfomationView, nullptr, 0x4033, R::DockView, 0, nullptr, 3},
    {"ActShowEventView", "window", TextId::CmdShowEventView, nullptr, 0x4034, R::DockView, 0, nullptr, 4},
    {"actShowColorWindow", "window", TextId::CmdShowColorWindow, nullptr, 0x4035, R::DockView, 0, nullptr, 5},
    {"actShowPalWindow", "window", TextId::CmdShowPalWindow, nullptr, 0x4036, R::DockView, 0, nullptr, 6},
    {"actShowPenMtdList", "window", TextId::CmdShowPenMtdList, nullptr, 0x4037, R::DockView, 0, nullptr, 7},
    {"actShowLayerWindow", "window", TextId::CmdShowLayerWindow, nullptr, 0x4038, R::DockView, 0, nullptr, 8},
    {"actShowSelectWindow", "window", TextId::CmdShowSelectWindow, nullptr, 0x4039, R::DockView, 0, nullptr, 9},
    {"ActShowLoupeWindow", "window", TextId::CmdShowLoupeWindow, nullptr, 0, R::DockView, 0, nullptr, 10},
    {"actWindowInitAllPos", "window", TextId::CmdWindowInitAllPos, nullptr, 0, R::Always, 0, nullptr, 0},
    {"actShowRgbWindow", "window", TextId::CmdShowRgbWindow, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowHsvWindow", "window", TextId::CmdShowHsvWindow, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowPenWindow", "window", TextId::CmdShowPenWindow, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowToneWindow", "window", TextId::CmdShowToneWindow, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowGradWindow", "window", TextId::CmdShowGradWindow, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowPenMethodWin", "window", TextId::CmdShowPenMethodWin, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowPenShapeWin", "window", TextId::CmdShowPenShapeWin, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actShowPenShpList", "window", TextId::CmdShowPenShpList, nullptr, 0, R::Always, kCmdHidden, nullptr, 0},
    {"actWindowCascade", "window", TextId::CmdWindowCascade, nullptr, 0, R::Arrange, 0, nullptr, 0},
    {"actWindowTileHorizontal", "window", TextId::CmdWindowTileHorizontal, nullptr, 0, R::Arrange, 0, nullptr, 0},
    {"actWindowTileVertical", "window", TextId::CmdWindowTileVertical, nullptr, 0, R::Arrange, 0, nullptr, 0},
    {"actWindowArrange", "window", TextId::CmdWindowArrange, nullptr, 0, R::Arrange, 0, nullptr, 0},
    {"actWindowMinimizeAll", "window", TextId::CmdWindowMinimizeAll, nullptr, 0, R::Idle, 0, nullptr, 0},
    {"actOpenHtmlHelp", "", TextId::CmdOpenHtmlHelp, nullptr, 0x0070, R::Always, kCmdProductCaption, nullptr, 0},
    {"actWebHomePage", "", TextId::CmdWebHomePage, nullptr, 0, R::NoCapture, kCmdSiteCaption, nullptr, 0},
    {"actAboutBox", "", TextId::CmdAboutBox, nullptr, 0, R::Always, kCmdProductCaption, nullptr, 0},
    {"actLangJapanese", "", kNoText, nullptr, 0, R::LangJapanese, 0, nullptr, 0},
    {"actLangEnglish", "", kNoText, nullptr, 0, R::LangEnglish, 0, nullptr, 0},
    {"actLyrNewStd", "obsolute", kNoText, "Standard", 0, R::NewLayer, 0, nullptr, 3},
    {"actLyrNewMul", "obsolute", kNoText, "Multiple", 0, R::NewLayer, 0, nullptr, 0},
    {"actLyrNewAdd", "obsolute", kNoText, "Add", 0, R::NewLayer, 0, nullptr, 1},
    {"actLyrNewSub", "obsolute", kNoText, "Sub", 0, R::NewLayer, 0, nullptr, 2},
    {"actLayerPaste", "obsolute", kNoText, "Paste", 0, R::PasteIntoLayer, 0, nullptr, 0},
    {"actLayerBindLower", "obsolute", kNoText, "Merge Down", 0, R::MergeDown, 0, nullptr, 0},
    {"actFileSaveEventGuard", "obsolute", kNoText, "Save Lock Event As...", 0, R::SaveEvents, 0, nullptr, 0},
    {"actEventPlayResume", "obsolute", kNoText, "Resume", 0, R::EventStep, 0, nullptr, 0},
    {"actFilterLevel", "obsolute", kNoText, "Levels...", 0, R::Always, 0, nullptr, 0},
    {"actFilterGamma", "obsolute", kNoText, "Gamma...", 0, R::Always, 0, nullptr, 0},
    {"actFilterContrast", "obsolute", kNoText, "Blightness/Contrast...", 0, R::Always, 0, nullptr, 0},
    {"actFilterHLS", "obsolute", kNoText, "Hue/Saturation...", 0, R::Always, 0, nullptr, 0},
    {"actFilterPoster", "obsolute", kNoText, "Posterize...", 0, R::Always, 0, nullptr, 0},
    {"actFilterSharp", "obsolute", kNoText, "Sharpen", 0, R::Always, 0, nullptr, 0},
    {"actFilterSharpStrong", "obsolute", kNoText, "Sharpen More", 0, R::Always, 0, nullptr, 0},
    {"actFilterSharpCustom", "obsolute", kNoText, "Sharpen Custom...", 0, R::Always, 0, nullptr, 0},
    {"actFilterNoize", "obsolute", kNoText, "Noise...", 0, R::Always, 0, nullptr, 0},
    {"actFilterMosaic", "obsolute", kNoText, "Mosaic...", 0, R::Always, 0, nullptr, 0},
    {"actFilterBlurMove", "obsolute", kNoText, "Motion Blur...", 0, R::Always, 0, nullptr, 0},
    {"actFilterEmboss", "obsolute", kNoText, "Emboss...", 0, R::Always, 0, nullptr, 0},
    {"actShowPatWindow", "obsolute", kNoText, "Patern", 0, R::Always, 0, nullptr, 0},
};

}  // namespace

// The span views static storage, so it and the entries stay valid for the whole run. Its order is
// the order of the numbers CommandIndex returns.
std::span<const TCommandEntry> CommandTable() { return kCommandRows; }

// Searches from the first row and compares exactly, upper and lower case included: "ActLyrRot90"
// is found, "actLyrRot90" is not, since the table mixes the prefixes Act and act. If a name stood
// in two rows, the first would win and the second could not be reached by name.
int32_t CommandIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kCommandRows); ++i)
    if (name == kCommandRows[i].name) return static_cast<int32_t>(i);
  // -1 stands for an unknown name; callers must test for it before they index the table or the
  // handlers.
  return -1;
}

// The pointer leads into the static table, so the caller neither owns nor frees it. An unknown
// name gives null.
const TCommandEntry* FindCommand(std::string_view name) {
  const int32_t index = CommandIndex(name);
  return index < 0 ? nullptr : &kCommandRows[index];
}

// Looked up at the call and not stored, so the result follows whatever Text gives at that moment.
const char* MakerSiteName() { return Text(TextId::MakerSiteName); }

// Builds the caption from the first source that applies: the raw caption when the row has no text
// id, then a text with the product's name put in, then one with the site's name, then the plain
// text. The flags are therefore ignored on a row with kNoText, and a row carrying both flags would
// get the product's name.
std::string CommandCaption(const TCommandEntry& cmdEntry) {
  std::string text;
  if (cmdEntry.caption == kNoText) {
    // The two language rows have neither a text id nor a raw caption and come out as an empty
    // string; the test also keeps a null pointer out of std::string.
    text = cmdEntry.rawCaption ? cmdEntry.rawCaption : "";
  } else if (cmdEntry.flags & kCmdProductCaption) {
    // These texts are patterns with a place for the name, so they go through FormatText instead of
    // being shown as they stand.
    text = FormatText(cmdEntry.caption, {ProductName});
  } else if (cmdEntry.flags & kCmdSiteCaption) {
    text = FormatText(cmdEntry.caption, {MakerSiteName()});
  } else {
    text = Text(cmdEntry.caption);
  }
  // The suffix names keys that the row's shortcut field does not hold. ActEditFill has shortcut 0
  // and the suffix "\tInsert", so its caption is the text, a tab and Insert; a Windows menu sets
  // what follows the tab in the shortcut column.
  if (cmdEntry.suffix) text += cmdEntry.suffix;
  return text;
}

// ---- the tests --------------------------------------------------------------------

namespace {

// Null without a document. Otherwise the pointer leads into the state's document, so it must not
// be kept longer than that.
const TDrawWindowFacts* WindowOf(const TCommandState& state) {
  return state.document ? &state.document->window : nullptr;
}

// True while the document's window reports a drag. Without a document it is false, which is why
// CmdNoCapture passes with no document open while CmdIdle has to ask for one separately.
bool KeyboardMove(const TCommandState& state) {
  return state.document && IsDragging(state.document->window);
}

}  // namespace

// For commands that make sense with no document, such as New and Open: they are held back only
// during a drag.
bool CmdNoCapture(const TCommandState& state) { return !KeyboardMove(state); }

// The stricter form of CmdNoCapture. A true result also proves that there is a document, and
// UpdateCommand relies on this where it reads the document after the test.
bool CmdIdle(const TCommandState& state) { return state.document && !KeyboardMove(state); }

// Hands the question to CanEditDocument, with a null window when no document is open.
// CmdCanUseSelection and many cases of UpdateCommand read the document straight after a true
// result, so a null window must be answered with false there.
bool CmdEdit(const TCommandState& state, bool ignorePaperLock, bool allowPlayback, bool requirePause) {
  return CanEditDocument(WindowOf(state), ignorePaperLock, allowPlayback, requirePause);
}

// A save needs a document with no paper lock at all, no record protection, no playback and no
// drag. It does not ask whether anything changed or whether there is a path; the rules Revert and
// SavableWithPathOrChanges add those.
bool CmdSavable(const TCommandState& state) {
  if (!state.document) return false;
  const TCommandDocument& d = *state.document;
  return d.window.paperLock == 0 && !d.recordProtected && !d.window.playing && !IsDragging(d.window);
}

// Asks whether a selection exists, not whether its use is switched on (useSelection). The order of
// the tests matters: state.document is read only after CmdEdit has said yes.
bool CmdCanUseSelection(const TCommandState& state, bool ignorePaperLock) {
  return CmdEdit(state, ignorePaperLock, false, true) && state.document->hasSelection &&
         !KeyboardMove(state);
}

// Looser than CmdEdit: a drag is not looked at, and of the paper lock's values only 1 refuses,
// whereas CmdSavable refuses each value but 0. A document may grow to 10000 layers: with 9999 the
// command is enabled, with 10000 it is not.
bool CmdCanNewLayer(const TCommandState& state) {
  if (!state.document) return false;
  const TCommandDocument& d = *state.document;
  return !d.window.playing && d.window.paperLock != 1 && d.layerCount < 10000;
}

// Turns a playback speed entry of the menu into its wait level: entry 3 gives 8. The menu has ten
// entries but there are six levels, so entries 6 to 9, like a negative one, give -1.
int32_t WaitOfEntry(int32_t entry) {
  static constexpr int32_t kWaits[] = {0, 1, 4, 8, 16, 32};
  // The range is tested before the array is read, so an argument from outside the table is
  // harmless. The 6 here must follow the length of kWaits.
  return entry >= 0 && entry < 6 ? kWaits[entry] : -1;
}

// The way back from a level to its entry. A level between two steps goes to the next higher one,
// so 5 gives entry 3 (level 8); a negative level counts as 0 and whatever lies above 16 gives
// entry 5. For entries 0 to 5 it exactly undoes WaitOfEntry, so the two must be changed together.
int32_t WaitEntryOfLevel(int32_t level) {
  if (level <= 0) return 0;
  if (level == 1) return 1;
  if (level <= 4) return 2;
  if (level <= 8) return 3;
  if (level <= 16) return 4;
  return 5;
}

// Works out the enabled and ticked state of one command from its rule. It reads only the row and
// the snapshot, so it can be called for each item of a menu as often as needed. A case that does
// not set enabled, such as Always, Wait, ToolBox, DockView and the two languages, keeps the
// default of TCommandUpdate.
TCommandUpdate UpdateCommand(const TCommandEntry& cmdEntry, const TCommandState& state) {
  TCommandUpdate u;
  // Null without a document. Below, d is read only behind a test that fails without one: d itself,
  // CmdIdle, CmdSavable, CmdCanUseSelection, or edit and lockFree.
  const TCommandDocument* d = state.document ? &*state.document : nullptr;
  // The usual condition for a command that alters the document: the paper lock counts and playback
  // is not allowed.
  const bool edit = CmdEdit(state, false, false, true);
  // The same test with the paper lock ignored. Undo, the filters and the work on a single layer
  // use it, so they stay available where commands under edit are refused for the lock.
  const bool lockFree = CmdEdit(state, true, false, true);
  // Stronger than CmdCanUseSelection: the selection must exist and its use must be switched on.
  // Cut asks for this.
  const bool active = d && d->useSelection && d->hasSelection;
  // Marks the item as one that can carry a tick and sets the tick in the same step, so an item
  // that is off can be told from one that has no tick at all.
  auto checked = [&u](bool on) {
    u.checkable = true;
    u.checked = on;
  };
  // There is no default case, so a rule added to TCommandRule without a case here would leave the
  // defaults standing; a compiler that warns of unhandled enum values can point it out.
  switch (cmdEntry.rule) {
    case R::Always: break;
    case R::Unavailable: u.enabled = false; break;
    case R::NoCapture: u.enabled = CmdNoCapture(state); break;
    case R::Idle: u.enabled = CmdIdle(state); break;
    // The document's presence is enough here, so the four view rotations stay enabled during a
    // drag and during playback.
    case R::HasWindow: u.enabled = d != nullptr; break;
    case R::Edit: u.enabled = edit; break;
    case R::EditLockFree: u.enabled = lockFree; break;
    // Copying the whole image passes the loosest arguments: the lock is ignored, playback is
    // allowed and no pause is asked for.
    case R::EditAnyTime: u.enabled = CmdEdit(state, true, true, false); break;
    case R::Savable: u.enabled = CmdSavable(state); break;
    // An untitled document with changes saves through Save As.
    case R::SavableWithPathOrChanges:
      // A true CmdSavable proves that d is set, so it has to stand first. The bracket lets an
      // unchanged file with a path be saved again, and refuses only a new document without
      // changes.
      u.enabled = CmdSavable(state) && (d->window.hasFilePath || d->modified);
      break;
    // Needs both a path to read from and changes to drop, where the rule above is content with one
    // of them.
    case R::Revert: u.enabled = CmdSavable(state) && d->window.hasFilePath && d->modified; break;
    // Saves the recorded events, so a recording must exist and must not be protected. CmdIdle
    // stands in for CmdSavable, which means that a paper lock does not prevent it.
    case R::SaveEvents: u.enabled = d && d->recording && !d->recordProtected && CmdIdle(state); break;
    case R::StopRecording:
      u.enabled = d && !d->window.playing && d->recording && CmdIdle(state);
      break;
    // Makes a new document from the clipboard and so asks nothing of the current one. PasteNew
    // below wants an editable document as well.
    case R::ClipboardImage: u.enabled = state.clipboardHasImage; break;
    case R::Print: u.enabled = state.hasPrinter && edit; break;
    case R::Undo: u.enabled = lockFree && d->canUndo; break;
    case R::Redo: u.enabled = lockFree && d->canRedo; break;
    // One side of the history is enough: after undoing back to the start canUndo is false, but the
    // redo steps can still be cleared.
    case R::UndoClear: u.enabled = lockFree && (d->canUndo || d->canRedo); break;
    case R::Cut: u.enabled = edit && active && !d->recordProtected; break;
    // Copying leaves the document as it is, so playback is allowed here, though with the pause
    // asked for. Cut, which also removes pixels, needs the full edit test and an active selection.
    case R::CopyLayer: u.enabled = CmdEdit(state, false, true, true) && !d->recordProtected; break;
    case R::PasteNew: u.enabled = edit && state.clipboardHasImage; break;
    // An active selection that may be filled asks the same of the document
    // as the clear does.
    case R::Delete: u.enabled = d && lockFree; break;
    // Refused where the layer protects its alpha, since the command would have to write to it.
    case R::Dens2A: u.enabled = lockFree && !d->layerProtectsAlpha; break;
    case R::ImageCanvasColor: u.enabled = edit && d->showBackgroundColor; break;
    case R::UseSelection: u.enabled = CmdCanUseSelection(state, false); break;
    case R::UseSelectionLockFree: u.enabled = CmdCanUseSelection(state, true); break;
    // The enabled test leaves useSelection out on purpose of the switch: with the use turned off
    // the item loses its tick but stays enabled as long as a selection exists, so it can be turned
    // on again.
    case R::SelectionEnabled:
      u.enabled = CmdCanUseSelection(state, false);
      checked(d && d->useSelection);
      break;
    // The tick shows whether the outline is drawn, which is kept apart from useSelection; a
    // document can use its selection with the outline hidden.
    case R::SelectionOutline:
      u.enabled = CmdCanUseSelection(state, false);
      checked(d && d->selectionOutline);
      break;
    case R::NewLayer: u.enabled = CmdCanNewLayer(state); break;
    // More than one layer is required, so that a document keeps at least one. DeleteMask holds the
    // same rule for the masks.
    case R::DeleteLayer: u.enabled = edit && d->layerCount > 1; break;
    // No edit test stands here: the answer comes ready in canLayerFromSelection, so whoever fills
    // the snapshot must have put the conditions of the edit into it.
    case R::LayerFromSelection: u.enabled = d && d->canLayerFromSelection; break;
    // The tick comes from the current stroke's setting and not from the document, so it can show
    // even while the item is disabled or no document is open.
    case R::ProtectAlpha:
      u.enabled = lockFree && d->window.usesAlphaLayers;
      checked(state.strokeProtectsAlpha);
      break;
    case R::MergeDown: u.enabled = edit && d->canMergeDown; break;
    case R::MergeVisible: u.enabled = edit && d->canMergeVisible; break;
    case R::MergeVisibleFlat: u.enabled = edit && d->canMergeVisibleFlat; break;
    case R::Link: u.enabled = edit && d->canLink; break;
    case R::Unlink: u.enabled = edit && d->canUnlink; break;
    case R::MergeLinkGroup: u.enabled = edit && d->canMergeLinkGroup; break;
    case R::DeleteLinkGroup: u.enabled = edit && d->canDeleteLinkGroup; break;
    case R::TrimLayer: u.enabled = lockFree && d->layerExceedsCanvas; break;
    case R::ShowOnlyLayer:
      // Disabled when the result is already there. With one visible layer that is the current one,
      // nothing would change; with one visible layer that is another one, the command still has
      // work to do and is enabled.
      u.enabled = edit && !(d->visibleLayerCount <= 1 && d->currentLayerVisible);
      break;
    // Enabled while a layer is hidden: 3 visible of 5 enables it, 5 of 5 does not.
    case R::ShowAllLayers: u.enabled = edit && d->visibleLayerCount < d->layerCount; break;
    case R::HideAllLayers: u.enabled = edit && d->visibleLayerCount >= 1; break;
    case R::DeleteMask: u.enabled = edit && d->maskCount > 1; break;
    // CmdCanUseSelection comes first because it proves that d is set. The lock is ignored as for
    // TrimLayer.
    case R::TrimMask: u.enabled = CmdCanUseSelection(state, true) && d->maskExceedsCanvas; break;
    case R::MaskOptions: u.enabled = edit && d->hasCurrentMask; break;
    // CmdIdle is false without a document, so d may be read after it here and in the case below.
    case R::ZoomNotOne: u.enabled = CmdIdle(state) && !d->zoomIsOne; break;
    case R::FitDiffers: u.enabled = CmdIdle(state) && d->fitDiffers; break;
    // A maximised window cannot take the size of its canvas, so the command waits until the window
    // is restored.
    case R::SizeToCanvas: u.enabled = d && !d->maximised && CmdIdle(state); break;
    case R::Grid:
      u.enabled = CmdIdle(state);
      checked(d && d->grid);
      break;
    // Enabled and ticked follow different facts: backgroundWhite decides whether the item can be
    // chosen, showBackgroundColor whether it is ticked. It may therefore be ticked and disabled at
    // once.
    case R::ViewCanvasColor:
      u.enabled = d && d->backgroundWhite;
      checked(d && d->showBackgroundColor);
      break;
    case R::ViewPattern:
      // The pattern and the background colour exclude each other, and the colour wins: while it is
      // shown the pattern cannot be chosen, though its tick keeps showing the stored setting.
      u.enabled = d && !d->showBackgroundColor;
      checked(d && d->showPattern);
      break;
    case R::Antialias:
      u.enabled = CmdIdle(state);
      checked(d && d->antialias);
      break;
    // Works for playback of the new format alone. The tick asks for playing as well, so a paused
    // flag left over after the end of playback does not show.
    case R::EventPause:
      u.enabled = d && d->window.playing && d->newFormatPlayback;
      checked(d && d->window.playing && d->window.playbackPaused);
      break;
    case R::EventStep: u.enabled = d && d->window.playing && d->newFormatPlayback; break;
    // Stopping does without the format test, so playback that can be neither paused nor stepped
    // can still be ended.
    case R::EventStop: u.enabled = d && d->window.playing; break;
    case R::Wait:
      // Entries 6 to 9 have no level and stay without a tick. For the others the level is rounded
      // to an entry first, so exactly one of the six is ticked even for a level that is not in the
      // list: an eventWait of 5 ticks ActEventWait3.
      if (WaitOfEntry(cmdEntry.arg) >= 0) checked(WaitEntryOfLevel(state.eventWait) == cmdEntry.arg);
      break;
    case R::ToolBox: checked(state.toolBoxVisible); break;
    case R::DockView:
      // The range is checked before the array is read; a row with the default argument 0 would
      // simply stay unticked. A view state of 0 is the one that sets the tick.
      checked(cmdEntry.arg > 0 && cmdEntry.arg <= 10 && state.dockViewStates[cmdEntry.arg] == 0);
      break;
    // With a single document there is nothing to arrange. MinimizeAll follows Idle instead, since
    // it is of use with one window too.
    case R::Arrange: u.enabled = state.documentCount > 1 && CmdIdle(state); break;
    // Language 0 ticks the Japanese item and whatever else the value is ticks the English one, so
    // exactly one of the two carries the tick.
    case R::LangJapanese: checked(state.uiLanguage == 0); break;
    case R::LangEnglish: checked(state.uiLanguage != 0); break;
    case R::FilterRepeat: u.enabled = lockFree && state.hasLastFilter; break;
    case R::PasteIntoLayer: u.enabled = edit && state.clipboardHasDib; break;
  }
  // The web pages open only where the settings give their addresses.
  const std::string_view name = cmdEntry.name;
  // These two conditions belong to single commands and so are tested by name after the switch.
  // They are joined with the rule's answer, so they can take the permission away but cannot give
  // it back: the upload stays disabled during a drag even when its page is set.
  if (name == "actWebHomePage") u.enabled = u.enabled && state.hasHomePage;
  if (name == "ActEventUpload") u.enabled = u.enabled && state.hasUploadPage;
  return u;
}

// ---- the dispatcher ------------------------------------------------------------------

void TCommandDispatcher::Bind(std::string_view name, THandler handler) {
  // A name that is not in the table is dropped without a sign, so a misspelt one shows up only as
  // a command that does nothing; IsBound tells the difference. Binding a name again replaces its
  // handler, and an empty handler leaves the command unbound.
  const int32_t index = CommandIndex(name);
  if (index >= 0) handlers_[index] = std::move(handler);
}

// False both for an unknown name and for a known command without a handler. It says nothing about
// whether the command is enabled.
bool TCommandDispatcher::IsBound(std::string_view name) const {
  const int32_t index = CommandIndex(name);
  return index >= 0 && handlers_[index] != nullptr;
}

// Runs a command by name. True means that its handler was called, not that the work succeeded;
// false covers an unknown name, a missing handler and a command that is disabled now, which the
// caller cannot tell apart.
bool TCommandDispatcher::Execute(std::string_view name) {
  const int32_t index = CommandIndex(name);
  // The handler is checked before snapshot_ is called, so no state is gathered for a command that
  // could not run.
  if (index < 0 || !handlers_[index]) return false;
  const TCommandEntry& cmdEntry = kCommandRows[index];
  // The state is taken anew here instead of trusting what a menu last showed, because a shortcut
  // can arrive after the document has changed or a drag has begun.
  if (!UpdateCommand(cmdEntry, snapshot_()).enabled) return false;
  // The handler receives the row, so one handler can serve several commands and tell them apart by
  // arg, for example the views 1 to 10 or the wait entries.
  handlers_[index](cmdEntry);
  return true;
}

// ---- the menu tree -------------------------------------------------------------------

namespace {

// Leaves the caption empty and ownCaption false, so the item goes by its command's caption, and a
// shortcut of 0, so it has none of its own.
TMenuNode Act(const char* name) { return {TMenuNode::Kind::Action, name, {}, false, 0, {}}; }
TMenuNode Sep() { return {TMenuNode::Kind::Separator, nullptr, {}, false, 0, {}}; }
// A submenu belongs to no command, so it has a null name and brings its own caption. The children
// are taken by value and moved in, which spares a copy of a whole branch.
TMenuNode Sub(TextId caption, std::vector<TMenuNode> children) {
  return {TMenuNode::Kind::Submenu, nullptr, caption, true, 0, std::move(children)};
}
// Builds a run of items from names, a null standing for a separator: {"ActSelAll", nullptr,
// "ActSelExp1"} gives an action, a line and an action. The names are not checked against the table
// here, so a misspelt one becomes a node without a command.
std::vector<TMenuNode> Acts(std::initializer_list<const char*> names) {
  std::vector<TMenuNode> nodes;
  for (const char* name : names) nodes.push_back(name ? Act(name) : Sep());
  return nodes;
}

// Puts the menu bar together. The menus that mix plain items with submenus are built first, piece
// by piece and in the order shown on screen, then moved into the bar at the end; after that move
// the local vectors must not be used again.
std::vector<TMenuNode> BuildMainMenu() {
  std::vector<TMenuNode> file = Acts({"ActFileNew", "ActFileNewFromCB", "ActFileOpen", "ActEventOpen"});
  file.push_back(Sep());
  // A placeholder: the node has a caption but no children, and the list of recent files has to be
  // filled in where the menu is shown.
  file.push_back({TMenuNode::Kind::RecentFiles, nullptr, TextId::RecentFilesMenu, true, 0, {}});
  TMenuNode close = Act("ActFileClose");
  // This menu item gets a shortcut of its own, Ctrl+W, which differs from the one in the row of
  // ActFileClose. It is set on the node, so the command's row stays as it is.
  close.itemShortcut = kScCtrl | 'W';
  file.push_back(close);
  // The temporary vector lives until the loop ends, so its nodes can be moved out one by one. The
  // same pattern returns below wherever a run of items follows a submenu or a special item.
  for (TMenuNode& node :
       Acts({"ActFileSave", "ActFileSaveAs", "ActEventSaveAs", "ActFileRevert", nullptr,
             "ActFileNewFromTwain32", nullptr, "ActLyrSaveAs", "ActFileSaveAuto", nullptr,
             "ActFilePrinterSetup", "ActFilePrintPreview", "ActFilePrint", nullptr,
             "ActEventUpload", nullptr, "ActFileExit"}))
    file.push_back(std::move(node));

  std::vector<TMenuNode> image = Acts({"ActImgSize", "ActImgTrim", nullptr, "ActImgReso", "ActImgCanvasCol"});
  // back() is ActImgCanvasCol, the last name of the list above, so this must happen before more
  // items are added, and a name put after it there would receive the caption instead. The item
  // borrows the text of the view command ActViewCanvasCol.
  image.back().caption = TextId::CmdViewCanvasCol;
  image.back().ownCaption = true;
  for (TMenuNode& node : Acts({nullptr, "ActImgFlipH", "ActImgFlipV", nullptr, "ActImgRot90",
                               "ActImgRot270", "ActImgRot180", nullptr, "ActImgInvert"}))
    image.push_back(std::move(node));

  // The closing null puts a separator in front of the submenu that is added next; the lists below
  // use a null at their start or end in the same way.
  std::vector<TMenuNode> layer = Acts({"ActLyrNew", "ActLyrDup", "ActLyrDel", nullptr, "ActLyrSelDup",
                                       "ActLyrSelNew", nullptr, "ActLyrGroupI", "ActLyrGroupO",
                                       "ActLyrGroupDel", nullptr});
  layer.push_back(Sub(TextId::MenuLayerAlpha, Acts({"ActLyrClearA", "ActLyrFillA", "ActLyrInvertA",
                                                    "ActLyrSel2A", nullptr, "ActLyrProtectA"})));
  for (TMenuNode& node : Acts({nullptr, "ActLyrMergeD", "ActLyrMergeG", "ActLyrMergeV2", "ActLyrMergeV", nullptr}))
    layer.push_back(std::move(node));
  layer.push_back(Sub(TextId::MenuLayerTransform,
                      Acts({"actLyrFlipLR", "actLyrFlipTB", nullptr, "ActLyrRot90", "ActLyrRot270",
                            "actLyrRot180", "ActLyrRot", nullptr, "ActLyrScale"})));
  layer.push_back(Sub(TextId::MenuLayerShow,
                      Acts({"ActViewCurLyr", "ActViewAllLyr", "ActViewNoLyr", "ActViewFlipLyr"})));
  layer.push_back(Act("ActLyrTrimOut"));
  layer.push_back(Act("ActLyrOpt"));

  std::vector<TMenuNode> selection = Acts(
      {"ActSelAll", "ActSelCancel", "ActSelInvert", nullptr, "ActSelColorRange", nullptr, "ActSelExp1",
       "ActSelCol1", nullptr, "ActSelExp", "ActSelCol2", nullptr, "ActMaskNew", "ActMaskNewFromLyrD",
       "ActMaskNewFromLyrA", "ActMaskDup", "ActMaskDel", nullptr, "ActSelEnable", "ActMaskTrimOut",
       "ActMaskOption"});

  std::vector<TMenuNode> filter = Acts({"ActFilterRepeat", nullptr});
  filter.push_back(Sub(TextId::MenuFilterColor,
                       Acts({"actFilterLevels4", "actFilterGamma4", "actFilterContrast4", "actFilterHLS4",
                             "actFilterMono", nullptr, "actFilterNega", "actFilterSolarization", nullptr,
                             "actFilterMonotone", "actFilterPoster4", nullptr, "actFilterGradateMap"})));
  filter.push_back(Sub(TextId::MenuFilterBlur,
                       Acts({"actFilterBlur", "actFilterBlurStrong", "actFilterBlurMove4", "actFilterBlurZoom",
                             "actFilterGauss", nullptr, "actFilterSharp4", "actFilterSharpStrong4",
                             "actFilterSharpCustom4"})));
  filter.push_back(Sub(TextId::MenuFilterRender,
                       Acts({"actFilterCloud", "actFilterCloud2", "actFilterRock", "actFilterPlasma", nullptr,
                             "actFilterTile", nullptr, "actFilterFloor", "actFilterLighting"})));
  filter.push_back(Sub(TextId::MenuFilterDistort,
                       Acts({"actFilterTwist", "actFilterWave", "actFilterPolar", nullptr, "actFilterFlipLR",
                             "actFilterFlipTB", nullptr, "actFilterRot180", "actFilterRotate4", nullptr,
                             "actFilterZoom4"})));
  for (TMenuNode& node :
       Acts({nullptr, "actFilterNoise4", "actFilterDifuse", "actFilterMosaic4", "actFilterMedian4",
             "actFilterEmboss4", "actFilterFindEdge", "actFilterHalftone", nullptr, "actFilterCustom55"}))
    filter.push_back(std::move(node));

  std::vector<TMenuNode> view = Acts(
      {"ActViewZoomI", "ActViewZoomO", "ActViewZoomCancel", "ActViewAtcualPixel", "ActViewSizeFit", nullptr,
       "ActViewRot0", "ActViewRot90", "ActViewRot270", "ActViewRot180", nullptr, "ActViewCanvasCol",
       "ActViewBGPat", "ActViewSel", "ActViewGrid", "ActViewAA", nullptr, "ActEventPause", "ActEventStep"});
  // Lists all ten wait entries, although the rows of 6 to 9 carry kCmdHidden and WaitOfEntry knows
  // no level for them. Whoever shows the tree has to look at the flags in the table, as the nodes
  // do not repeat them.
  view.push_back(Sub(TextId::MenuPlaybackSpeed,
                     Acts({"ActEventWait0", "ActEventWait1", "ActEventWait2", "ActEventWait3", "ActEventWait4",
                           "ActEventWait5", "ActEventWait6", "ActEventWait7", "ActEventWait8",
                           "ActEventWait9"})));
  view.push_back(Act("ActEventStop"));

  std::vector<TMenuNode> documents = Acts({"actWindowCascade", "actWindowTileVertical", "actWindowTileHorizontal",
                                           "actWindowArrange", "actWindowMinimizeAll", nullptr});
  // A placeholder for the open document windows, with neither name nor caption. It stands last,
  // behind the separator that closes the list above.
  documents.push_back({TMenuNode::Kind::WindowList, nullptr, {}, false, 0, {}});
  std::vector<TMenuNode> window;
  window.push_back(Sub(TextId::MenuWindowDocuments, std::move(documents)));
  for (TMenuNode& node :
       Acts({nullptr, "actShowToolBox", "actShowCtrlWindow", nullptr, "actShowPreviewWindow",
             "ActShowInfomationView", "ActShowEventView", nullptr, "actShowColorWindow", "actShowPalWindow",
             "actShowPenMtdList", nullptr, "actShowLayerWindow", "actShowSelectWindow", nullptr,
             "ActShowLoupeWindow", nullptr, "actWindowInitAllPos"}))
    window.push_back(std::move(node));

  // From here on the order of the calls is the order of the menu bar. Edit and Help consist of
  // plain items, so they are built on the spot.
  std::vector<TMenuNode> menus;
  menus.push_back(Sub(TextId::MenuFile, std::move(file)));
  menus.push_back(Sub(TextId::MenuEdit,
                      Acts({"ActEditUndo", "ActEditRedo", nullptr, "ActEditCut", "ActEditCopyLayer",
                            "ActEditCopyImage", "ActEditPasteNew", nullptr, "ActEditFill", "ActEditDelete",
                            "ActEditDens2A", nullptr, "ActEditUndoClear", "ActEventRecStop", nullptr,
                            "ActEditPresetFile", "ActEditOpt"})));
  menus.push_back(Sub(TextId::MenuImage, std::move(image)));
  menus.push_back(Sub(TextId::MenuLayer, std::move(layer)));
  menus.push_back(Sub(TextId::MenuSelection, std::move(selection)));
  menus.push_back(Sub(TextId::MenuFilter, std::move(filter)));
  menus.push_back(Sub(TextId::MenuView, std::move(view)));
  menus.push_back(Sub(TextId::MenuWindow, std::move(window)));
  menus.push_back(Sub(TextId::MenuHelp, Acts({"actOpenHtmlHelp", "actWebHomePage", nullptr, "actAboutBox"})));
  return menus;
}

// Runs from the smallest to the largest zoom. The ratio is kept as two whole numbers because
// values such as 1/3 have no exact decimal form; the label beside it is rounded, and nothing is
// calculated from it.
const TZoomItem kZoomItems[] = {
    {"MenuZoom01_16", "6.25%", 1, 16},  {"MenuZoom01_12", "8.33%", 1, 12}, {"MenuZoom01_08", "12.5%", 1, 8},
    {"MenuZoom01_06", "16.67%", 1, 6},  {"MenuZoom01_04", "25%", 1, 4},    {"MenuZoom01_03", "33.33%", 1, 3},
    {"MenuZoom01_02", "50%", 1, 2},     {"MenuZoom02_03", "66.67%", 2, 3}, {"MenuZoom01_01", "100%", 1, 1},
    {"MenuZoom03_02", "150%", 3, 2},    {"MenuZoom02_01", "200%", 2, 1},   {"MenuZoom03_01", "300%", 3, 1},
    {"MenuZoom04_01", "400%", 4, 1},    {"MenuZoom06_01", "600%", 6, 1},   {"MenuZoom08_01", "800%", 8, 1},
    {"MenuZoom12_01", "1200%", 12, 1},  {"MenuZoom16_01", "1600%", 16, 1},
};

}  // namespace

// Built at the first call and kept for the rest of the run, so the reference stays valid; C++
// makes sure that two first calls at once build it a single time. The tree holds text ids and not
// finished texts, so it need not be rebuilt for another language.
const std::vector<TMenuNode>& MainMenuTree() {
  static const std::vector<TMenuNode> tree = BuildMainMenu();
  return tree;
}

// Views static storage; the position of an item in the span is the number that CheckedZoomItem
// returns.
std::span<const TZoomItem> ZoomPopupItems() { return kZoomItems; }

// Finds the popup item to tick for a zoom ratio, or -1 when the zoom lies between the steps, in
// which case no item is ticked. A ratio of 1.0 gives 8, the item "100%".
int32_t CheckedZoomItem(double ratio) {
  for (size_t i = 0; i < std::size(kZoomItems); ++i) {
    // The cast is needed because both numbers are integers: 1 / 16 would otherwise be 0.
    const double value = static_cast<double>(kZoomItems[i].numerator) / kZoomItems[i].denominator;
    // The tolerance absorbs rounding in the ratio: 0.3333 is about 0.00003 away from 1/3 and
    // matches, while 0.33 is 0.003 away and does not. The closest two items, 1/16 and 1/12, lie
    // about 0.02 apart, so at most one can match.
    if (std::fabs(ratio - value) < 0.0001) return static_cast<int32_t>(i);
  }
  return -1;
}

// Compares exactly, unlike the zoom, so an angle that is off by a fraction gives -1 and no
// rotation item is ticked. The angle is not brought into one turn here; the caller must pass it in
// the same form as kRotationItemAngles.
int32_t CheckedRotationItem(double angle) {
  for (size_t i = 0; i < kRotationItemAngles.size(); ++i)
    if (angle == kRotationItemAngles[i]) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace kp
