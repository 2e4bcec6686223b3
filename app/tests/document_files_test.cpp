// Documents entering the frame and leaving it as files, offscreen: every
// kind opened by path, by a drop and through the dialogs; the reload
// question; the recent files; new documents from the dialog and from the
// clipboard; every writer with the file decoded again here; the export over
// white; the flag words; the dated name; and a save that fails part-way.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>

#include "app/document_load.h"
#include "app/document_open.h"
#include "app/document_save.h"
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "dialogs/new_document_dialog.h"
#include "document/command_context.h"
#include "document/commands/mask_list.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "files/clipboard.h"
#include "files/image_library.h"
#include "files/layered_file.h"
#include "files/psd_file.h"
#include "platform/desktop.h"
#include "platform/file_dialogs.h"
#include "platform/qt_prompter.h"
#include "platform/shell.h"
#include "playback/older_player.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/ttc.h"
#include "testing/events/older_stream_builder.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"
#include "testing/widgets/config_home.h"
#include "testing/widgets/scripted_runner.h"

namespace kp {
namespace {

using test::TempDir;

// The message boxes a person sees: each one's text is kept and the box is
// closed with OK from its own loop, as a person closes it.
class MessageBoxReader final : public QObject {
 public:
  MessageBoxReader() { qApp->installEventFilter(this); }
  ~MessageBoxReader() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        texts.push_back(box->text().toStdString());
        QMetaObject::invokeMethod(box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
      }
    return false;
  }
  std::vector<std::string> texts;
};

class DocumentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    HostServices services = CurrentHost();
    services.messages = &messages;
    services.fileDialogs = &fileDialogs;
    services.clipboard = &clipboard;
    previousHost_ = InstallHost(services);
    profile.undoMax = 4;
    profile.AutoSizeAdjust = 0;
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    setup.dialogs = &runner;
    form = std::make_unique<TMainForm>(profile, setup);
    form->resize(900, 700);
    form->show();
  }
  void TearDown() override {
    form.reset();
    InstallHost(previousHost_);
  }

  std::vector<TDrawWindow*> Windows() const {
    std::vector<TDrawWindow*> out;
    for (QMdiSubWindow* sub : form->Area().subWindowList())
      if (auto* w = qobject_cast<TDrawWindow*>(sub->widget())) out.push_back(w);
    return out;
  }
  TDrawWindow* Active() const { return qobject_cast<TDrawWindow*>(form->ActiveDocument()); }
  void CloseAll() {
    for (QMdiSubWindow* sub : form->Area().subWindowList()) delete sub;
  }
  // A new w × h document (white background) with a dark square.
  TDrawWindow* NewDocument(int32_t w, int32_t h, bool transparent = false) {
    EXPECT_TRUE(CreateDocument(*form, w, h, "doc", transparent, false, 144));
    TDrawWindow* window = Active();
    if (window) {
      CLayerData& layer = *TPaperState::Of(window->Paper()).LayerAt(0);
      for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 2; x < 6; ++x) layer.Pixels->SetPixel(x, y, 0xFF102030);
      IDocumentPicture::Of(window->Paper()).CompositeAll(true);
    }
    return window;
  }
  // The fixtures: one small file per kind.
  void WriteFixtures() {
    TDrawWindow* w = NewDocument(16, 12);
    TPaper& paper = w->Paper();
    ASSERT_GE(IDocumentBuilder::Of(paper).InsertCanvasLayer(1, 3, 255, true), 0);
    ASSERT_TRUE(
        CNewMaskCommand(0, 0).Run(paper, TCommandContext::Replay(w->FlowImage())));
    savedMasks = TPaperState::Of(paper).MaskCount();
    ASSERT_TRUE(SaveImageFile(dir.File("two.kpi"), paper, kSaveLayers | kSaveMasks | kSaveThumbnail));
    ASSERT_EQ(SavePsdFile(dir.File("p.psd"), paper, 0, true), 0);
    const TTC& c = TPaperState::Of(paper).CanvasImage();
    ASSERT_TRUE(c.SaveToBmpFile(dir.File("b.bmp"), 96));
    TBitmapInfoHeader header;
    c.FillBitmapInfoHeader(header, 96);
    ASSERT_EQ(PngSaveImage(dir.File("p.png"), header, c.Bits), 0);
    ASSERT_EQ(JpegSaveImage(dir.File("j.jpg"), header, c.Bits, TJpegWriterOptions{}), 0);
    CloseAll();
    TempDir::Write(dir.File("a.txt"), "text");
    TempDir::Write(dir.File("new.qdb"), OlderImage("QDB2"));
    TempDir::Write(dir.File("plain.qdb"), OlderImage("QDB "));
    TempDir::Write(dir.File("other.qdb"), OlderImage("QDBX"));
  }
  static std::string OlderImage(const char* magic) {
    testing::OlderRecord r;
    r.bytes.append(magic, 4);
    r.U32(0).U32(4).U32(3).U32(0x00FFFFFF);
    const std::string events = testing::OlderRecord().Canvas(4, 3).End().bytes;
    r.U8(0).U8(0).U8(0).U8(0).U32(uint32_t(events.size())).U32(0);
    const std::string packed = testing::OlderRecord().U8(12).Rgb(0x102030).bytes;
    r.U8(0).U8(255).U8(1).U8(0).U32(0).U32(uint32_t(packed.size()));
    r.bytes += packed + events;
    return r.bytes;
  }
  bool HasWarning(const std::string& part) const {
    for (const std::string& w : messages.warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }

  testing::ScopedConfigHome config_;
  HostServices previousHost_;
  fakes::FakeMessages messages;
  fakes::FakeFileDialogs fileDialogs;
  fakes::FakeClipboard clipboard;
  testing::ScriptedModalRunner runner;
  CAppProfile profile;
  std::unique_ptr<TMainForm> form;
  TempDir dir;
  int32_t savedMasks = 0;
};

TEST_F(DocumentFiles, EveryKindOpensByPathOrIsRefusedWithItsMessage) {
  WriteFixtures();
  struct Case {
    const char* name;
    bool opens, keepsPath;
    const char* warning;  // a part of the one warning expected, or null
    int32_t layers;
  };
  const Case cases[] = {
      {"two.kpi", true, true, nullptr, 2},
      {"p.png", true, true, nullptr, 1},
      {"j.jpg", true, true, nullptr, 1},
      {"b.bmp", true, true, nullptr, 1},
      {"p.psd", true, true, nullptr, 2},
      {"new.qdb", true, false, "のイベントに追記することは出来ません", 1},
      {"plain.qdb", false, false, "のオープンに失敗しました!  (err=1)", 0},
      {"other.qdb", false, false, "未知の形式です", 0},
      {"a.txt", false, false, " は未対応の形式です", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.warnings.clear();
    const std::string path = dir.File(c.name);
    auto* window = qobject_cast<TDrawWindow*>(OpenDocument(*form, path));
    EXPECT_EQ(window != nullptr, c.opens);
    EXPECT_EQ(Windows().size(), c.opens ? 1u : 0u) << "a failed reader leaves no window";
    if (c.warning) {
      // The unsupported message names the full path.
      EXPECT_TRUE(HasWarning(std::string(c.name) == "a.txt" ? path + c.warning : c.warning));
    } else {
      EXPECT_TRUE(messages.warnings.empty());
    }
    if (window) {
      EXPECT_EQ(window->FilePath(), c.keepsPath ? path : "");
      EXPECT_EQ(TPaperState::Of(window->Paper()).LayerCount(), c.layers);
      EXPECT_FALSE(window->State().Modified());
      EXPECT_EQ(form->RecentFiles().front(), path);
    }
    CloseAll();
  }
  // The refused "QDB " says first that it is not implemented.
  messages.warnings.clear();
  OpenDocument(*form, dir.File("plain.qdb"));
  ASSERT_EQ(messages.warnings.size(), 2u);
  EXPECT_EQ(messages.warnings[0], "not implemented!");
  // The kpi's mask came along.
  auto* kpi = qobject_cast<TDrawWindow*>(OpenDocument(*form, dir.File("two.kpi")));
  ASSERT_NE(kpi, nullptr);
  EXPECT_EQ(TPaperState::Of(kpi->Paper()).MaskCount(), savedMasks);
  EXPECT_EQ(TPaperState::Of(kpi->Paper()).CanvasWidth(), 16);
}

TEST_F(DocumentFiles, DropsReopeningAndRecentFiles) {
  WriteFixtures();
  // Three dropped files, the second missing: only it is reported.
  OpenDroppedFiles(*form, {dir.File("p.png"), dir.File("gone.png"), dir.File("b.bmp")});
  EXPECT_EQ(Windows().size(), 2u);
  ASSERT_EQ(messages.warnings.size(), 1u);
  EXPECT_EQ(messages.warnings[0], "ファイルが見つかりません！\r    path = " + dir.File("gone.png"));

  // An unmodified open path is only activated; a modified one asks.
  TDrawWindow* png = Windows()[0];
  EXPECT_EQ(OpenDocument(*form, dir.Path() + "/./p.png"), png);
  EXPECT_EQ(Windows().size(), 2u);
  EXPECT_EQ(Active(), png);
  EXPECT_TRUE(messages.confirmations.empty());
  png->SetModified(true);
  messages.confirmAnswer = kResultNo;
  EXPECT_EQ(OpenDocument(*form, dir.File("p.png")), png);
  EXPECT_TRUE(png->State().Modified());
  ASSERT_EQ(messages.confirmations.size(), 1u);
  EXPECT_NE(messages.confirmations[0].find("に加えられた変更を破棄して再読込していいですか?"), std::string::npos);
  messages.confirmAnswer = kResultYes;
  auto* reloaded = qobject_cast<TDrawWindow*>(OpenDocument(*form, dir.File("p.png")));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_FALSE(reloaded->State().Modified());
  EXPECT_EQ(Windows().size(), 2u);
  // Names differ by case on Linux: "P.png" is another file.
  EXPECT_EQ(FindDocumentByPath(*form, dir.File("P.png")), nullptr);

  // A recent entry whose file went is reported and leaves the list.
  TempDir::Write(dir.File("soon.png"), TempDir::Read(dir.File("p.png")));
  form->AddRecentFile(dir.File("soon.png"));
  std::filesystem::remove(dir.File("soon.png"));
  messages.warnings.clear();
  OpenRecentFile(*form, dir.File("soon.png"));
  EXPECT_TRUE(HasWarning("ファイルが見つかりません！"));
  for (const std::string& f : form->RecentFiles()) EXPECT_NE(f, dir.File("soon.png"));

  // The open dialog: the chosen path opens, its folder and filter are kept.
  CloseAll();
  fileDialogs.answers = {dir.File("j.jpg")};
  profile.loadPath = "/nowhere/";
  EXPECT_TRUE(OpenWithDialog(*form));
  ASSERT_EQ(fileDialogs.calls.size(), 1u);
  EXPECT_EQ(fileDialogs.calls[0].kind, fkImageOpen);
  EXPECT_EQ(fileDialogs.calls[0].folder, "/nowhere/");
  EXPECT_EQ(profile.loadPath, dir.Path() + "/");
  EXPECT_EQ(Windows().size(), 1u);
  // A double click on the empty area runs the same dialog.
  fileDialogs.answers = {dir.File("b.bmp")};
  QTest::mouseDClick(form->Area().viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(fileDialogs.calls.size(), 2u);
  EXPECT_EQ(fileDialogs.calls[1].folder, dir.Path() + "/");
  EXPECT_EQ(Windows().size(), 2u);
}

TEST_F(DocumentFiles, NewDocumentsFromTheDialogAndTheClipboard) {
  // The dialog offers an untitled name; emptied, the document takes it, and
  // the counter moved once.
  const int32_t before = NextUntitledNumber();
  std::string offered;
  runner.act = [&](QDialog& dialog) {
    auto& form = static_cast<NewDocumentForm&>(dialog);
    offered = form.EdtFileName->text().toStdString();
    form.EdtFileName->clear();
    form.ButtonOK()->click();
  };
  ASSERT_TRUE(NewDocumentFromDialog(*form));
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(offered, UntitledDocumentName(before + 1));
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(TPaperState::Of(Active()->Paper()).FileName, offered);
  EXPECT_EQ(NextUntitledNumber(), before + 2);
  EXPECT_EQ(Windows().size(), 1u);

  // The clipboard's picture as a new document.
  TMTC picture(7, 5);
  picture.FillColor(0xFF804020);
  ASSERT_TRUE(CopyImageToClipboard32(WindowHandleOf(form.get()), picture, {0, 0, 7, 5}));
  ASSERT_TRUE(NewDocumentFromClipboard(*form));
  TDrawWindow* pasted = Active();
  ASSERT_EQ(Windows().size(), 2u);
  EXPECT_EQ(TPaperState::Of(pasted->Paper()).CanvasWidth(), 7);
  EXPECT_EQ(TPaperState::Of(pasted->Paper()).CanvasHeight(), 5);
  EXPECT_EQ(TPaperState::Of(pasted->Paper()).FileName.rfind("PASTE", 0), 0u);
  EXPECT_TRUE(pasted->FilePath().empty());
  EXPECT_EQ(TPaperState::Of(pasted->Paper()).LayerAt(0)->Pixels->GetPixel(3, 3),
            picture.GetPixel(3, 3));
}

// ---- saves ------------------------------------------------------------------------------

std::vector<uint8_t> DecodePng(const std::string& path, int32_t& w, int32_t& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  w = int32_t(image.width);
  h = int32_t(image.height);
  return rgb;
}

std::vector<uint8_t> DecodeJpeg(const std::string& path, int32_t& w, int32_t& h, bool& progressive) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  progressive = jpeg_has_multiple_scans(&info);
  jpeg_start_decompress(&info);
  w = int32_t(info.output_width);
  h = int32_t(info.output_height);
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + size_t(info.output_scanline) * w * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return rgb;
}

TEST_F(DocumentFiles, EveryWriterWritesWhatTheDocumentShows) {
  // A transparent document exports over white; its display stays.
  TDrawWindow* w = NewDocument(10, 8, true);
  ASSERT_NE(w, nullptr);
  TPaper& paper = w->Paper();
  IDocumentPicture::Of(paper).SetBackgroundDisplay(
      false, TPaperState::Of(paper).CheckerBackdrop != 0, true);
  IDocumentPicture::Of(paper).CompositeAll(true);
  ASSERT_EQ(TPaperState::Of(paper).ShowBackgroundColor, 0);
  const std::string shown =
      std::string(reinterpret_cast<const char*>(TPaperState::Of(paper).CanvasImage().Bits),
                  size_t(TPaperState::Of(paper).CanvasImage().ByteSize()));
  w->SetModified(true);
  runner.act = [](QDialog& d) { static_cast<TDialogBaseForm&>(d).ButtonOK()->click(); };
  for (const char* name : {"x.png", "x.bmp", "x.jpg", "x.psd"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SaveDocumentAs(*w, dir.File(name), true));
    EXPECT_TRUE(w->State().Modified()) << "an export keeps the document modified";
    EXPECT_EQ(TPaperState::Of(paper).ShowBackgroundColor, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(TPaperState::Of(paper).CanvasImage().Bits),
                          size_t(TPaperState::Of(paper).CanvasImage().ByteSize())),
              shown);
  }
  EXPECT_EQ(runner.runs, 1) << "the JPEG options were asked for once";
  int32_t pw = 0, ph = 0;
  const std::vector<uint8_t> png = DecodePng(dir.File("x.png"), pw, ph);
  ASSERT_EQ(pw, 10);
  ASSERT_EQ(ph, 8);
  EXPECT_EQ((std::vector<uint8_t>{png[0], png[1], png[2]}), (std::vector<uint8_t>{255, 255, 255}));
  const size_t at = (size_t(3) * 10 + 3) * 3;
  EXPECT_EQ((std::vector<uint8_t>{png[at], png[at + 1], png[at + 2]}),
            (std::vector<uint8_t>{0x10, 0x20, 0x30}));
  int32_t jw = 0, jh = 0;
  bool progressive = false;
  const std::vector<uint8_t> jpg = DecodeJpeg(dir.File("x.jpg"), jw, jh, progressive);
  ASSERT_EQ(jw, 10);
  EXPECT_GT(jpg[0], 240) << "over white";
  TImageBits bmp;
  ASSERT_EQ(BmpGetImage(dir.File("x.bmp"), bmp), 0);
  ASSERT_GE(bmp.Size, 4u);
  EXPECT_EQ(bmp.Bits.get()[0], 255) << "over white";
  EXPECT_EQ(DpiFromBitmapHeader(bmp.Header), 144);

  // Only the own format clears the flag.
  ASSERT_TRUE(SaveDocumentAs(*w, dir.File("x.kpi"), true));
  EXPECT_FALSE(w->State().Modified());
  // .qdb is refused, nothing written.
  messages.warnings.clear();
  EXPECT_FALSE(SaveDocumentAs(*w, dir.File("x.qdb"), true));
  EXPECT_EQ(messages.warnings, (std::vector<std::string>{"この形式での保存はサポートしていません!"}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.qdb")));
  // A cancelled JPEG options dialog is silent.
  runner.act = [](QDialog& d) { static_cast<TDialogBaseForm&>(d).ButtonCancel()->click(); };
  messages.warnings.clear();
  messages.informations.clear();
  EXPECT_FALSE(SaveDocumentAs(*w, dir.File("y.jpg"), true));
  EXPECT_TRUE(messages.warnings.empty() && messages.informations.empty());
}

TEST_F(DocumentFiles, FlagWordsDatedNamesAndLayerNames) {
  TDrawWindow* w = NewDocument(8, 8);
  ASSERT_NE(w, nullptr);
  TPaper& paper = w->Paper();
  // The flag word: 5, 7 with masks beyond one or at the current index, + 8
  // with a record that can be saved.
  struct Flags {
    int32_t masks;
    bool current, events;
    uint32_t word;
  };
  for (const Flags& f : {Flags{1, false, false, 5}, Flags{0, false, true, 13}, Flags{2, false, false, 7},
                         Flags{1, true, false, 7}, Flags{1, true, true, 15}})
    EXPECT_EQ(OwnFormatFlagWord(f.masks, f.current, f.events), f.word) << f.masks << f.current << f.events;
  // A new document records and has its mask; a protected record stays out.
  ASSERT_TRUE(TPaperState::Of(paper).EventManager().IsRecording());
  ASSERT_TRUE(TPaperState::Of(paper).HasCurrentMask());
  EXPECT_EQ(OwnFormatFlags(*w), 15u);
  TPaperState::Of(paper).Protected = 1;
  EXPECT_EQ(OwnFormatFlags(*w), 7u);
  TPaperState::Of(paper).Protected = 0;

  // The dated save takes the first free counter; the document keeps its path.
  w->State().SetFilePath(dir.File("doc.kpi"));
  TPaperState::Of(paper).FileName = dir.File("doc.kpi");
  const std::string n0 = MakeDatedBmpName(dir.Path());
  TempDir::Write(n0, "0");
  TempDir::Write(MakeDatedBmpName(dir.Path()), "1");
  const std::string n2 = MakeDatedBmpName(dir.Path());
  ASSERT_TRUE(SaveAutoNamed(*w));
  EXPECT_EQ(n2.substr(n2.size() - 6), "-2.bmp");
  EXPECT_GT(TempDir::Read(n2).size(), 54u);
  EXPECT_EQ(w->FilePath(), dir.File("doc.kpi"));

  // The layer's name cannot lead the proposal elsewhere.
  struct Case {
    const char* path;
    const char* layer;
    const char* proposal;
  };
  for (const Case& c : {Case{"/a/pic.kpi", "back", "pic[0](back)"},
                        Case{"/a/pic.kpi", "../../x/y", "pic[0](______x_y)"},
                        Case{"/a/pic.kpi", "a\tb\x01", "pic[0](a_b_)"},
                        Case{"", "ok", "名称未設定[0](ok)"}}) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(LayerSaveName(c.path, 0, c.layer), c.proposal);
  }
  fileDialogs.answers = {dir.File("layer.png")};
  TPaperState::Of(paper).LayerAt(0)->Name = "../bad";
  ASSERT_TRUE(SaveLayerAs(*w, 0));
  EXPECT_EQ(fileDialogs.calls.back().kind, fkLayerSave);
  EXPECT_EQ(fileDialogs.calls.back().initialName, "doc[0](___bad)");
  int32_t lw = 0, lh = 0;
  EXPECT_EQ(DecodePng(dir.File("layer.png"), lw, lh).size(), 8u * 8u * 3u);
}

TEST_F(DocumentFiles, OverwriteSaveAndSaveAs) {
  TDrawWindow* w = NewDocument(8, 8);
  ASSERT_NE(w, nullptr);
  // Without a path: Save As (cancelled here).
  EXPECT_FALSE(OverwriteSave(*form));
  ASSERT_EQ(fileDialogs.calls.size(), 1u);
  EXPECT_EQ(fileDialogs.calls[0].kind, fkImageSave);
  // Save As takes the chosen path.
  fileDialogs.answers = {dir.File("s.kpi")};
  ASSERT_TRUE(SaveAs(*w));
  EXPECT_EQ(w->FilePath(), dir.File("s.kpi"));
  // Overwrite asks; No does nothing, Yes writes.
  w->SetModified(true);
  messages.confirmAnswer = kResultNo;
  EXPECT_TRUE(OverwriteSave(*form));
  EXPECT_TRUE(w->State().Modified());
  messages.confirmAnswer = kResultYes;
  EXPECT_TRUE(OverwriteSave(*form));
  EXPECT_FALSE(w->State().Modified());
  EXPECT_EQ(messages.informations.back(), "上書き保存しました (" + dir.File("s.kpi") + ")");
  // A busy window: true and nothing done.
  w->SetStrokeState(true, 1);
  const size_t asked = messages.confirmations.size();
  EXPECT_TRUE(OverwriteSave(*form));
  EXPECT_EQ(messages.confirmations.size(), asked);
  w->SetStrokeState(false, 0);
  // A failed PSD save warns twice.
  messages.warnings.clear();
  EXPECT_FALSE(SaveDocumentAs(*w, dir.File("none/x.psd"), true));
  ASSERT_EQ(messages.warnings.size(), 2u);
  EXPECT_EQ(messages.warnings[1], dir.File("none/x.psd") + "\rの保存に失敗しました!");
}

TEST_F(DocumentFiles, AFailedSaveKeepsTheOldFile) {
  TDrawWindow* w = NewDocument(64, 64);
  ASSERT_NE(w, nullptr);
  runner.act = [](QDialog& d) { static_cast<TDialogBaseForm&>(d).ButtonOK()->click(); };
  const std::string old(5000, 'o');
  // Writes beyond a few hundred bytes fail: each writer stops part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  for (const char* name : {"f.kpi", "f.bmp", "f.png", "f.jpg", "f.psd"}) {
    SCOPED_TRACE(name);
    TempDir::Write(dir.File(name), old);
    rlimit small = previous;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    messages.warnings.clear();
    const bool saved = SaveDocumentAs(*w, dir.File(name), true);
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(messages.warnings.empty()) << "the failure is reported";
    EXPECT_EQ(TempDir::Read(dir.File(name)), old);
  }
  // The bitmap's failure is a failure: never "saved as bitmap".
  for (const std::string& info : messages.informations) EXPECT_EQ(info.find("ビットマップ"), std::string::npos);
  EXPECT_EQ(dir.Names().size(), 5u) << "no temporary file stays";
}

TEST_F(DocumentFiles, APictureBeyondTheLargestSideOpensCutWithoutItsPath) {
  TMTC wide(10001, 1);
  wide.FillColor(0xFF00FF00);
  TBitmapInfoHeader header;
  wide.FillBitmapInfoHeader(header, 72);
  header.Height = -1;
  ASSERT_EQ(PngSaveImage(dir.File("wide.png"), header, wide.Bits), 0);
  auto* window = qobject_cast<TDrawWindow*>(OpenDocument(*form, dir.File("wide.png")));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TPaperState::Of(window->Paper()).CanvasWidth(), 10000);
  EXPECT_EQ(TPaperState::Of(window->Paper()).CanvasHeight(), 1);
  EXPECT_TRUE(HasWarning("10000"));
  EXPECT_TRUE(window->FilePath().empty()) << "Save must ask for a name";
  fileDialogs.answers = {};
  EXPECT_FALSE(OverwriteSave(*form));
  EXPECT_EQ(fileDialogs.calls.size(), 1u);
  EXPECT_EQ(TempDir::Read(dir.File("wide.png")).empty(), false);
}

}  // namespace
}  // namespace kp

namespace kp {
namespace {

// Files that cannot be read, opened as a person opens them: random bytes
// under the name of every kind a document opens by, given as the command
// line gives them (opened at the main window's first activation) and chosen
// in the real open dialog (File > Open, the path typed into it). The
// messages go to the program's own message boxes: each refusal is one box
// that names the file, and no window remains.
TEST_F(DocumentFiles, EveryRefusalToOpenSaysWhichFile) {
  QtPrompter prompter;
  QtFileDialogs dialogs;
  std::string typed;
  dialogs.run = [&typed](QDialog& dialog) {
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name) name->setText(QString::fromStdString(typed));
    dialog.accept();
    dialog.hide();
    return dialog.result();
  };
  HostServices services = CurrentHost();
  services.messages = &prompter;
  services.fileDialogs = &dialogs;
  InstallHost(services);
  MessageBoxReader boxes;

  std::mt19937 random(101);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  noise.replace(0, 4, "\x13\x57\x9b\xdf");  // no magic of any kind
  const char* const names[] = {"random.png", "random.jpg", "random.bmp", "random.psd", "random.kpi",
                               "random.ke4", "random.kes", "random.qde", "random.qdb"};
  std::vector<std::string> paths;
  for (const char* name : names) {
    paths.push_back(dir.File(name));
    TempDir::Write(paths.back(), noise);
  }
  paths.push_back(dir.File("short.qdb"));
  TempDir::Write(paths.back(), "QD");

  TMainForm::TSetup setup;
  setup.title = "Kestrelpad test";
  setup.dialogs = &runner;
  setup.paths = paths;
  TMainForm started(profile, setup);
  new TPlaybackHost(started);  // the event kinds play in their windows
  started.show();
  started.FirstActivation();
  ASSERT_EQ(boxes.texts.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_NE(boxes.texts[i].find(paths[i]), std::string::npos) << boxes.texts[i];
  }
  EXPECT_TRUE(started.Area().subWindowList().isEmpty());

  boxes.texts.clear();
  typed = dir.File("random.png");
  form->Commands().Action("ActFileOpen")->trigger();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], QtPrompter::BoxText(FormatText(TextId::PictureReadFailed, {typed})).toStdString());
  EXPECT_TRUE(Windows().empty());
}

}  // namespace
}  // namespace kp
