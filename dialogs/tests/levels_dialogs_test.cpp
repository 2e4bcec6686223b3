// The levels and threshold forms offscreen in both languages: their texts
// and a layout that keeps clear of the dialog's buttons. (OK, Cancel and
// the replayed packet run with the other filter dialogs' table, in
// generated_filter_dialogs_test.cpp.)
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <cstdlib>
#include <initializer_list>

#include "dialogs/levels_dialogs.h"
#include "filters/filter_commands.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/filters/filter_document.h"

namespace kp {
namespace {

class LevelsDialogs : public testing::FilterDocument {
 protected:
  // One object serves both models in both language passes.
  DialogMemory memory;
};

TEST_F(LevelsDialogs, FormsShowTheirTextsInBothLanguages) {
  // A single command is shared by both models and both passes. It is declared outside the loop so
  // that it outlives the models set up on it. The lookup result is dereferenced at once, so the
  // kind has to be registered.
  CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(FilterKind::kLevels2));
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    // Set before the forms are built, and the forms are built anew in each pass, so no caption can
    // be left over from the other language.
    ScopedLanguage scoped(language);
    TLevelsModel levels(memory);
    LevelsDialog levelsForm(levels);
    ASSERT_TRUE(levels.Setup(&run));
    EXPECT_EQ(levelsForm.windowTitle().toStdString(), Text(TextId::FilterLevels4));
    EXPECT_EQ(levelsForm.ButtonA->text().toStdString(), Text(TextId::FltAutoButtonA));
    EXPECT_EQ(levelsForm.CmbC->count(), 4);
    TThresholdModel threshold(memory);
    ThresholdDialog thresholdForm(threshold);
    ASSERT_TRUE(threshold.Setup(&run));
    EXPECT_EQ(thresholdForm.windowTitle().toStdString(), Text(TextId::FltThresholdCaption));
    EXPECT_EQ(thresholdForm.ButtonD->text().toStdString(), Text(TextId::FltDefaultsButtonD));
    levelsForm.show();
    thresholdForm.show();
    // The search is recursive, but only direct children are compared, because geometry() is
    // relative to the parent and deeper widgets use other coordinates. GroupBoxC is left out of
    // the check. The test w == other lets a button overlap itself while it is still compared with
    // the other button.
    for (QWidget* w : levelsForm.findChildren<QWidget*>())
      if (w->parentWidget() == &levelsForm && w != levelsForm.GroupBoxC && w->isVisibleTo(&levelsForm))
        for (QWidget* other : std::initializer_list<QWidget*>{levelsForm.ButtonOK(), levelsForm.ButtonCancel()})
          EXPECT_TRUE(w == other || !w->geometry().intersects(other->geometry()))
              << w->metaObject()->className() << " over a button";
    if (const char* out = std::getenv("KP_SHOT_DIR")) {
      const QString tag = language == TLanguage::Japanese ? "ja" : "zh";
      // Channel 0 and the automatic levels are chosen just for the picture; without KP_SHOT_DIR
      // these two calls do not run.
      levels.SelectChannel(0);
      levels.PressAuto();
      levelsForm.grab().save(QString::fromUtf8(out) + "/levels_" + tag + ".png");
      thresholdForm.grab().save(QString::fromUtf8(out) + "/threshold_" + tag + ".png");
    }
    // Ends the preview on the shared command before the next pass sets up new models on it.
    run.EndPreview(false);
  }
}

}  // namespace
}  // namespace kp
