#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "paint/drawing_context.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "paint/penrender.h"
#include "paint/strokemngr.h"
#include "paint_fixture.h"

using namespace kp;
using namespace kp::test;

namespace {

// A valid pen method of a brush kind, with a nib.
std::unique_ptr<CPenMethodObj> Brush(TPaintKind kind, const std::string& name = "") {
  auto penMethod = std::make_unique<CPenMethodObj>();
  TPenMethodKind record;
  InitPenMethodKind(record, kind);
  penMethod->SetParams(&record, nullptr, nullptr);
  penMethod->AttachPenShape(std::make_unique<CPenShapeObj>());
  penMethod->Nib()->SetParams(nullptr, nullptr, nullptr);
  penMethod->SetName(name);
  return penMethod;
}

// A set of n brushes named "0", "1", … that counts its change events.
struct CountedSet {
  CPenMethodMngr set;
  int32_t changes = 0;
  explicit CountedSet(int32_t n) {
    for (int32_t i = 0; i < n; ++i) set.Add(Brush(9, std::to_string(i)));
    set.SetModified(false);
    set.SetChangeHandler([this](CPenMethodMngr&) { ++changes; });
  }
  std::string Names() const {
    std::string names;
    for (int32_t i = 0; i < set.Count(); ++i) names += set.GetItem(i)->Name();
    return names;
  }
};

CPenMethodMngr::TIndexes Indexes(const CPenMethodMngr& set) {
  CPenMethodMngr::TIndexes indexes;
  set.GetIndexes(indexes);
  return indexes;
}

}  // namespace

// ---- the pen method ---------------------------------------------------------------------------

TEST(PenMethod, RecordSizesAndReset) {
  EXPECT_EQ(sizeof(TPenMethodKind), 16u);
  EXPECT_EQ(sizeof(TStrokeParams), 24u);
  EXPECT_EQ(sizeof(TPenMethodParams), 44u);
  CPenMethodObj a, b;
  EXPECT_EQ(b.Id(), a.Id() + 1);
  EXPECT_FALSE(a.Valid());
  EXPECT_EQ(a.Params().Stroke.Opacity, 1000);
  EXPECT_EQ(a.Params().Stroke.Spacing, 100);
  EXPECT_EQ(a.Nib(), nullptr);
  TPenMethodParams out;
  out.Stroke.Gamma = 7;
  EXPECT_FALSE(a.GetParams(out));
  EXPECT_EQ(out.Stroke.Gamma, 7) << "nothing copied from an invalid pen method";
  // Without a kind record nothing is taken.
  TStrokeParams stroke;
  stroke.Gamma = 250;
  EXPECT_FALSE(a.SetParams(nullptr, nullptr, &stroke));
  EXPECT_EQ(a.Params().Stroke.Gamma, 100);
}

TEST(PenMethod, TexturesAreFittedAndGetAnIcon) {
  CPenMethodObj penMethod;
  TMTC wide(300, 150);
  wide.Fill(0xFF3366CCu);
  ASSERT_TRUE(penMethod.SetTexture(&wide));
  ASSERT_TRUE(penMethod.HasTexture());
  EXPECT_EQ(penMethod.Texture()->Width, 128);
  EXPECT_EQ(penMethod.Texture()->Height, 64);
  EXPECT_EQ(penMethod.Icon()->Width, 32);
  EXPECT_EQ(penMethod.Icon()->Height, 32);
  // The icon is the texture fitted into its middle, the rest colour 0.
  EXPECT_EQ(penMethod.Icon()->GetPixel(16, 16), 0xFF3366CCu);
  EXPECT_EQ(penMethod.Icon()->GetPixel(16, 2), 0u);
  EXPECT_FALSE(penMethod.MakeIcon()) << "there is one already";

  // A small texture is kept as it is.
  TMTC small(20, 10);
  small.Fill(0xFF112233u);
  ASSERT_TRUE(penMethod.SetTexture(&small));
  EXPECT_EQ(penMethod.Texture()->Width, 20);
  EXPECT_EQ(penMethod.Texture()->GetPixel(19, 9), 0xFF112233u);
  // No image: both go, and that is a success.
  EXPECT_TRUE(penMethod.SetTexture(nullptr));
  EXPECT_FALSE(penMethod.HasTexture());
  EXPECT_EQ(penMethod.Icon(), nullptr);
}

TEST(PenMethod, AssignNeedsAValidSource) {
  CPenMethodObj blank;
  auto target = Brush(12, "old");
  EXPECT_FALSE(target->Assign(blank));
  EXPECT_EQ(target->Name(), "old");

  auto source = Brush(16, "burn");
  TMTC texture(8, 8);
  texture.Fill(0xFF808080u);
  source->SetTexture(&texture);
  TNibDefinition d;
  GetBuiltInNib(3, d);
  source->Nib()->SetDefinition(d);
  auto copy = CPenMethodObj::CreateCopy(*source);
  EXPECT_NE(copy->Id(), source->Id());
  EXPECT_EQ(copy->Name(), "burn");
  EXPECT_EQ(copy->Params(), source->Params());
  EXPECT_TRUE(copy->HasTexture());
  ASSERT_TRUE(copy->HasNib());
  EXPECT_NE(copy->Nib(), source->Nib());
  EXPECT_EQ(copy->Nib()->Geometry(), source->Nib()->Geometry());
}

// ---- the brush set ----------------------------------------------------------------------------

TEST(BrushSet, InsertAndDeleteMoveTheRememberedIndexes) {
  CountedSet s(4);
  s.set.SetIndexes({3, 2, 0, 1, 3});
  EXPECT_EQ(s.set.Insert(2, Brush(9, "x")), 2);
  EXPECT_EQ(s.Names(), "01x23");
  EXPECT_EQ(Indexes(s.set), (CPenMethodMngr::TIndexes{4, 2, 0, 1, 4}));
  EXPECT_TRUE(s.set.Modified());
  ASSERT_TRUE(s.set.Delete(2));
  EXPECT_EQ(Indexes(s.set), (CPenMethodMngr::TIndexes{3, 2, 0, 1, 3}));
  // Deleting at 2 again: 3 moves to 2, and every index is held to the
  // new count − 1 (2).
  ASSERT_TRUE(s.set.Delete(2));
  EXPECT_EQ(s.Names(), "013");
  EXPECT_EQ(Indexes(s.set), (CPenMethodMngr::TIndexes{2, 2, 0, 1, 2}));
  ASSERT_TRUE(s.set.Delete(2));
  EXPECT_EQ(Indexes(s.set), (CPenMethodMngr::TIndexes{1, 1, 0, 1, 1}));

  // Positions outside 0..count change nothing.
  s.set.SetModified(false);
  EXPECT_EQ(s.set.Insert(-1, Brush(9)), -1);
  EXPECT_EQ(s.set.Insert(3, Brush(9)), -1);
  EXPECT_FALSE(s.set.Delete(2));
  EXPECT_EQ(s.set.Count(), 2);
  EXPECT_FALSE(s.set.Modified());

  // Indexes that were never stored are not moved.
  CountedSet fresh(3);
  fresh.set.Insert(0, Brush(9));
  CPenMethodMngr::TIndexes indexes;
  EXPECT_FALSE(fresh.set.GetIndexes(indexes));
  EXPECT_FALSE(fresh.set.AdjustIndexes(0, 1));
}

TEST(BrushSet, DeletingTheCurrentItem) {
  CountedSet s(3);
  ASSERT_TRUE(s.set.SetCurrentIndex(2));
  s.set.SetSecondIndex(2, false);
  s.changes = 0;
  ASSERT_TRUE(s.set.Delete(2));
  EXPECT_EQ(s.set.CurrentIndex(), 1);
  EXPECT_EQ(s.set.SecondIndex(), 2) << "the second index does not move";
  EXPECT_TRUE(s.set.Modified());
  EXPECT_EQ(s.changes, 1);

  CountedSet one(1);
  one.set.SetCurrentIndex(0);
  ASSERT_TRUE(one.set.Delete(0));
  EXPECT_EQ(one.set.CurrentIndex(), -1);
  EXPECT_EQ(one.set.GetCurrent(), nullptr);

  // Clear marks the set and fires once per deletion; ClearAll also drops
  // the second index.
  CountedSet three(3);
  three.set.SetSecondIndex(1, false);
  three.changes = 0;
  EXPECT_EQ(three.set.Clear(), 3);
  EXPECT_EQ(three.changes, 3);
  EXPECT_EQ(three.set.SecondIndex(), 1);
  EXPECT_EQ(three.set.ClearAll(), 0);
  EXPECT_EQ(three.set.SecondIndex(), -1);
}

TEST(BrushSet, SecondIndex) {
  CountedSet s(3);
  // A valid index is taken at once, without an event.
  EXPECT_TRUE(s.set.SetSecondIndex(1, false));
  EXPECT_EQ(s.set.SecondIndex(), 1);
  EXPECT_EQ(s.changes, 0);
  // An invalid one without clamp leaves it and answers for the old value.
  EXPECT_TRUE(s.set.SetSecondIndex(5, false));
  EXPECT_EQ(s.set.SecondIndex(), 1);
  EXPECT_EQ(s.changes, 1);
  // With clamp it is held to the list.
  EXPECT_TRUE(s.set.SetSecondIndex(5, true));
  EXPECT_EQ(s.set.SecondIndex(), 2);
  EXPECT_TRUE(s.set.SetSecondIndex(-4, true));
  EXPECT_EQ(s.set.SecondIndex(), 0);
  EXPECT_EQ(s.changes, 3);

  CountedSet empty(0);
  EXPECT_FALSE(empty.set.SetSecondIndex(0, false));
  EXPECT_FALSE(empty.set.SetSecondIndex(3, true));
  EXPECT_EQ(empty.set.SecondIndex(), -1);
  EXPECT_FALSE(empty.set.HasSecondIndex());

  // The current index: only valid ones, but the event always.
  EXPECT_FALSE(s.set.SetCurrentIndex(7));
  EXPECT_EQ(s.set.CurrentIndex(), -1);
  EXPECT_EQ(s.changes, 4);
}

TEST(BrushSet, MissingDefaultsCompleteTheSet) {
  CPenMethodMngr set;
  EXPECT_FALSE(set.IsComplete());
  ASSERT_TRUE(set.AddMissingDefaults());
  ASSERT_EQ(set.Count(), 9);
  EXPECT_TRUE(set.IsComplete());
  EXPECT_EQ(set.CurrentIndex(), 0);
  EXPECT_TRUE(set.Modified());
  for (int32_t i = 0; i < 9; ++i) {
    const CPenMethodObj& brush = *set.GetItem(i);
    TPaintKind kind;
    ASSERT_TRUE(GetPenMethodPaintKind(kind, brush));
    EXPECT_EQ(kind, 9 + i);
    EXPECT_EQ(brush.Name(), PaintKindName(kind));
    EXPECT_TRUE(brush.Valid());
    EXPECT_TRUE(brush.HasNib());
    EXPECT_EQ(brush.Nib()->Geometry().Size, 100) << "the default width of 1 px";
  }
  EXPECT_FALSE(set.AddMissingDefaults()) << "nothing to add is not all nine";

  // A set with two of the kinds gets the other seven, in kind order, and
  // reports that not all nine were added; its current index stays.
  CPenMethodMngr partial;
  partial.Add(Brush(12, "mine"));
  partial.Add(Brush(15, "mine too"));
  EXPECT_FALSE(partial.AddMissingDefaults());
  EXPECT_EQ(partial.Count(), 9);
  EXPECT_TRUE(partial.IsComplete());
  EXPECT_EQ(partial.CurrentIndex(), -1);
  EXPECT_EQ(partial.GetItem(2)->Name(), "鉛筆");
  EXPECT_EQ(partial.GetItem(3)->Name(), "消しゴム");
  EXPECT_EQ(partial.GetItem(8)->Name(), "覆い焼き");
}

namespace {

constexpr uint32_t kStripeA = 0xFFE0D040, kStripeB = 0xFF3060C0;
uint32_t Stripe(int32_t x, int32_t y) { return ((x / 6 + y / 6) & 1) ? kStripeB : kStripeA; }

struct TPainted {
  uint64_t image = 0, channel = 0;
  bool changed = false;
};

// One stroke of a brush as the tool window applies it: the parameter set
// read from the pen method, into the stroke, the nib and the stroke
// parameters, then across a checkerboard.
TPainted PaintWith(const CPenMethodObj& brush) {
  TPainted result;
  FakePaintDocument doc;
  ScopedDrawWindow window(&doc);
  TMTC image(48, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) *PixelAddress32(image, x, y) = Stripe(x, y);
  doc.pixels = std::make_unique<CBlockVMTC>(48, 48);
  doc.pixels->CopyFromTMTCRect(image, {0, 0}, {0, 0, 48, 48}, 255);
  TChannel channel(48, 48);
  channel.Fill(0);
  TStroke stroke(2);
  CPenRender render(&stroke);
  CStrokeMngr manager(&stroke, &render);
  doc.manager = &manager;

  bool ok = false;
  auto param = TPaintParam::CreateFromPenMethod(brush, ok);
  EXPECT_TRUE(ok);
  CPenShapeObj nib;
  TStrokeParams params;
  TPenMethodKind kind;
  EXPECT_TRUE(param->ApplyToStroke(&stroke));
  EXPECT_TRUE(param->ToPenShape(&nib));
  EXPECT_TRUE(param->ToStrokeParams(params));
  EXPECT_TRUE(param->ToPenMethodKind(kind));
  render.SetPenShape(&nib, true, true, true);
  render.SetModesAndValues(kind, 7);
  manager.SetParams(params);
  stroke.SetColor(0x2040C0);
  doc.context.SelectPlotProcs(stroke, &doc);

  EXPECT_TRUE(manager.Begin(0, {&image, &channel, 0, 0}, &doc, &stroke));
  EXPECT_TRUE(manager.BeginPoint({5, 7, 1}));
  for (int32_t k = 1; k <= 8; ++k) {
    manager.AddPoint({5.0f + 4.3f * k, 7.0f + 3.1f * k + std::sin(k * 0.9f), 0.9f});
    manager.Step();
  }
  result.image = ImageHash(image);
  result.channel = ImageHash(channel);
  for (int32_t y = 0; y < 48 && !result.changed; ++y)
    for (int32_t x = 0; x < 48; ++x)
      if (image.GetPixel(x, y) != Stripe(x, y) || channel.GetPixel(x, y) != 0) {
        result.changed = true;
        break;
      }
  return result;
}

}  // namespace

TEST(BrushSet, EachDefaultBrushPaintsTheSameStrokeTwice) {
  CPenMethodMngr set;
  ASSERT_TRUE(set.AddMissingDefaults());
  for (int32_t i = 0; i < set.Count(); ++i) {
    const TPainted first = PaintWith(*set.GetItem(i));
    const TPainted second = PaintWith(*set.GetItem(i));
    EXPECT_TRUE(first.changed) << set.GetItem(i)->Name();
    EXPECT_EQ(first.image, second.image) << set.GetItem(i)->Name();
    EXPECT_EQ(first.channel, second.channel) << set.GetItem(i)->Name();
  }
}
