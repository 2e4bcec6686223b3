/*
 * Checks how CLayerMngr keeps its list of layers: their order, the current index, ownership on
 * removal and insertion, visibility, and the link levels that tie layers into groups. Tests mostly
 * build a stack with MakeLayers, run an operation and compare the order through Names. The link
 * tests write a whole level array with SetLevels and read it back with Levels. Position 0 is the
 * bottom, and a group is a base plus the unbroken run of higher levels right above it. A
 * ScopedFakeHost lives through each test and collects the warnings some tests read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/layermngr.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// A manager with n layers of 40 × 30 named "L0", "L1", ...
std::unique_ptr<CLayerMngr> MakeLayers(int32_t n) {
  auto layers = std::make_unique<CLayerMngr>(24, 32);
  layers->SetCanvasSize(40, 30);
  for (int32_t i = 0; i < n; ++i) {
    // EXPECT rather than ASSERT, because the ASSERT macros of gtest return void and do not compile
    // in a helper that returns a value.
    EXPECT_EQ(layers->AddLayer(40, 30, 3, false, 255, 1), i);
    layers->Layer(i)->Name = "L" + std::to_string(i);
  }
  return layers;
}

// Joins the layer names from the bottom up with single spaces. It also checks that the stored
// Index() of each layer equals its position, so an order check through this helper covers the
// renumbering after a move, insert or removal too.
std::string Names(const CLayerMngr& layers) {
  std::string s;
  for (int32_t i = 0; i < layers.Count(); ++i) {
    EXPECT_EQ(layers.Layer(i)->Index(), i) << "index of position " << i;
    s += layers.Layer(i)->Name + (i + 1 < layers.Count() ? " " : "");
  }
  return s;
}

// Writes the levels one by one, without going through ChangeLink, so a test can start from arrays
// such as 0, 0, 2. The array must not be longer than the layer list; layers past its end keep
// their level.
void SetLevels(CLayerMngr& layers, const TLinkLevels& levels) {
  for (size_t i = 0; i < levels.size(); ++i) layers.Layer(static_cast<int32_t>(i))->SetLinkLevel(levels[i]);
}

TLinkLevels Levels(CLayerMngr& layers) {
  TLinkLevels levels;
  EXPECT_TRUE(layers.ReadLinkLevels(levels));
  return levels;
}

}  // namespace

TEST(LayerMngr, BuildNameAndSelect) {
  fakes::ScopedFakeHost host;
  CLayerMngr layers(24, 40);
  layers.SetCanvasSize(100, 50);
  EXPECT_EQ(layers.Current, -1);
  EXPECT_EQ(layers.NextLayerName(), "レイヤ1");
  const int32_t at = layers.AddLayer(100, 50, 0, false, 200, 1);
  ASSERT_EQ(at, 0);
  EXPECT_TRUE(layers.NameLayer(at, 1));
  CLayerData* layer = layers.Layer(0);
  EXPECT_EQ(layer->Name, "レイヤ1");
  EXPECT_EQ(layers.NextLayerName(), "レイヤ2");
  EXPECT_EQ(layers.Current, 0);
  EXPECT_EQ(layer->Density, 200);
  // White with alpha 0: the new layer is transparent.
  EXPECT_EQ(layer->Pixels->GetPixel(5, 5), 0x00FFFFFFu);
  EXPECT_EQ(layer->Thumbnail->Width, 40);
  // The 100 × 50 canvas is fitted into an edge of 40, so the height is 40 × 50 / 100 = 20.
  EXPECT_EQ(layer->Thumbnail->Height, 20);

  // Beyond the end appends.
  EXPECT_EQ(layers.NewLayer(99, 100, 50, 3, false, 255, 0), 1);
  EXPECT_EQ(layers.Layer(1)->Visible, 0);
  // Unlike a position past the end, a negative one is refused, with a warning and no new layer.
  EXPECT_EQ(layers.NewLayer(-1, 100, 50, 3, false, 255, 1), -1);
  EXPECT_EQ(host.messages.warnings.back(), "不正なレイヤインデックスです!");
  EXPECT_EQ(layers.Count(), 2);

  // An index outside the list is not clamped to the last layer; the current one stays and is
  // returned.
  EXPECT_EQ(layers.SetCurrent(5), 0);
  EXPECT_EQ(layers.SetCurrent(1), 1);
  EXPECT_TRUE(layers.CanAdd());
  layers.MaxLayers = 2;
  EXPECT_FALSE(layers.CanAdd());

  // The thumbnail edge is a setting the application hands in.
  layers.SetThumbnailEdge(20);
  EXPECT_EQ(layers.ThumbWidth, 20);
  EXPECT_TRUE(layers.ResizeLayerThumbnail(0, layers.ThumbWidth, layers.ThumbHeight));
  EXPECT_EQ(layers.Layer(0)->Thumbnail->Width, 20);
  // Layer 1 was not resized above, yet it already carries the new edge.
  EXPECT_EQ(layers.Layer(1)->ThumbEdge, 20);
}

// Move takes the target first and returns the index where the layer ends up, or −1 if nothing
// moved. The target is clamped to the list (99 becomes 3, −5 becomes 0), but the source is not: 4
// is refused with four layers. Moving a layer onto itself also gives −1.
TEST(LayerMngr, ReorderTable) {
  fakes::ScopedFakeHost host;
  struct Case {
    int32_t to, from, result;
    const char* names;
  } cases[] = {
      {2, 2, -1, "L0 L1 L2 L3"},
      {99, 0, 3, "L1 L2 L3 L0"},
      {0, 3, 0, "L3 L0 L1 L2"},
      {1, 2, 1, "L0 L2 L1 L3"},
      {1, 4, -1, "L0 L1 L2 L3"},
      {-5, 2, 0, "L2 L0 L1 L3"},
  };
  for (const Case& c : cases) {
    auto layers = MakeLayers(4);
    EXPECT_EQ(layers->Move(c.to, c.from), c.result) << c.to << " " << c.from;
    EXPECT_EQ(Names(*layers), c.names) << c.to << " " << c.from;
  }
}

TEST(LayerMngr, DeleteExtractAndReplaceHandOwnership) {
  fakes::ScopedFakeHost host;
  auto layers = MakeLayers(3);
  layers->SetCurrent(2);
  ASSERT_TRUE(layers->Delete(2));
  EXPECT_EQ(layers->Current, 1) << "the new top becomes current";
  EXPECT_FALSE(layers->Delete(5));

  std::unique_ptr<CLayerData> taken = layers->ExtractLayer(0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Name, "L0");
  EXPECT_EQ(Names(*layers), "L1");
  EXPECT_EQ(layers->Current, 0);
  EXPECT_FALSE(layers->Extract(7));

  // Put back at its old place, then replaced: the replaced object comes back.
  const int32_t serial = taken->SerialId();
  EXPECT_EQ(layers->InsertLayer(0, std::move(taken)), 0);
  EXPECT_FALSE(taken);
  // The serial id belongs to the object, not the position, so it survives extraction and
  // reinsertion.
  EXPECT_EQ(layers->IndexOfSerial(serial), 0);
  auto fresh = std::make_unique<CLayerData>(0);
  ASSERT_TRUE(fresh->Init(40, 30, 3));
  fresh->Name = "new";
  std::unique_ptr<CLayerData> old = layers->ReplaceLayer(0, std::move(fresh));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->SerialId(), serial);
  EXPECT_EQ(Names(*layers), "new L1");

  // A refused insert leaves the layer with the caller.
  EXPECT_EQ(layers->InsertLayer(-1, std::move(old)), -1);
  // std::move is only a cast; ownership passes when InsertLayer takes the pointer. If the
  // parameter were taken by value, old would be null here even after a refusal.
  ASSERT_TRUE(old);
  EXPECT_EQ(host.messages.warnings.back(), "不正なレイヤインデックスです!");
  // A position beyond the end appends.
  EXPECT_EQ(layers->InsertLayer(9, std::move(old)), 2);
  EXPECT_EQ(Names(*layers), "new L1 L0");

  // Starts at −2, neither a position nor the −1 used for "not found", so the check below proves
  // that the call wrote it.
  int32_t at = -2;
  CLayerData* found = nullptr;
  EXPECT_TRUE(layers->FindBySerial(serial, at, found));
  EXPECT_EQ(at, 2);
  EXPECT_EQ(found->Name, "L0");
  EXPECT_FALSE(layers->FindBySerial(-7, at, found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(layers->SerialIdOf(9), -1);

  EXPECT_EQ(layers->Clear(), 3);
  EXPECT_EQ(layers->Current, -1);
}

TEST(LayerMngr, ExchangeBetweenManagersAndDuplicate) {
  fakes::ScopedFakeHost host;
  auto a = MakeLayers(2);
  auto b = MakeLayers(1);
  b->Layer(0)->Name = "B0";
  // Swaps layer 1 of a with layer 0 of b; the objects change managers and both counts stay the
  // same.
  ASSERT_TRUE(a->ExchangeWith(1, *b, true, 0));
  EXPECT_EQ(Names(*a), "L0 B0");
  EXPECT_EQ(Names(*b), "L1");
  EXPECT_FALSE(a->ExchangeWith(2, *b, true, 0));

  // Duplicate as the document does it: a copy of the layer inserted above.
  a->Layer(0)->Pixels->SetPixel(3, 4, 0xFF445566);
  auto copy = std::make_unique<CLayerData>(1);
  ASSERT_TRUE(copy->InitCopyOf(*a->Layer(0)));
  EXPECT_EQ(a->InsertLayer(1, std::move(copy)), 1);
  EXPECT_EQ(Names(*a), "L0 L0 B0");
  EXPECT_EQ(a->Layer(1)->Pixels->GetPixel(3, 4), 0xFF445566u);
  // The copy shares name and pixel values with its source but has a serial id of its own, so a
  // lookup by serial stays unambiguous.
  EXPECT_NE(a->SerialIdOf(1), a->SerialIdOf(0));
  EXPECT_TRUE(a->CopyLayerName(2, 0));
  EXPECT_EQ(a->Layer(2)->Name, "L0");
  a->Layer(2)->Pixels->SetPixel(0, 0, 0xFF000001);
  // The target comes first, as in CopyLayerName: layer 0 receives the pixels of layer 2.
  EXPECT_TRUE(a->AssignLayer(0, 2));
  EXPECT_EQ(a->Layer(0)->Pixels->GetPixel(0, 0), 0xFF000001u);
}

TEST(LayerMngr, Visibility) {
  fakes::ScopedFakeHost host;
  auto layers = MakeLayers(4);
  std::vector<uint8_t> flags;
  EXPECT_TRUE(layers->ShowOnly(2));
  EXPECT_EQ(layers->VisibleCount(), 1);
  EXPECT_EQ(layers->FirstVisible(), 2);
  ASSERT_TRUE(layers->GetVisibility(flags));
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 1, 0}));
  EXPECT_TRUE(layers->InvertVisibility());
  EXPECT_EQ(layers->VisibleCount(), 3);
  // The range is cut to layers 2 and 3. The result counts the layers covered, not those changed:
  // layer 3 was already visible after the inversion.
  EXPECT_EQ(layers->SetVisibleRange(2, 10, 1), 2);
  EXPECT_EQ(layers->SetVisibleRange(4, 1, 1), 0);
  EXPECT_TRUE(layers->SetAllVisible(0));
  EXPECT_EQ(layers->FirstVisible(), -1);
  CLayerMngr empty;
  EXPECT_FALSE(empty.GetVisibility(flags));
  EXPECT_FALSE(empty.InvertVisibility());
}

TEST(LayerMngrLinks, LevelArraysAndGroups) {
  fakes::ScopedFakeHost host;
  auto layers = MakeLayers(4);
  SetLevels(*layers, {0, 1, 1, 0});
  EXPECT_EQ(layers->LinkedAbove(0, true), 2);
  EXPECT_EQ(layers->LinkedAbove(1, false), 0);
  EXPECT_EQ(layers->LinkedAbove(3, false), 0);
  EXPECT_EQ(layers->MaxLinkLevel(), 1);

  // Linking 3 makes the group of 0 grow to 4.
  EXPECT_TRUE(layers->CanLink(3, true));
  ASSERT_TRUE(layers->ChangeLink(3, true, true));
  EXPECT_EQ(Levels(*layers), (TLinkLevels{0, 1, 1, 1}));
  EXPECT_EQ(layers->LinkedAbove(0, true), 3);

  // Unlinking 1 in 0, 1, 2: its member follows it down.
  SetLevels(*layers, {0, 1, 2, 0});
  // Layer 1 at level 1 is already the base of layer 2 at level 2, so there is nothing to join.
  EXPECT_FALSE(layers->CanLink(2, true));
  EXPECT_TRUE(layers->CanUnlink(1, true));
  EXPECT_FALSE(layers->CanUnlink(0, true));
  ASSERT_TRUE(layers->ChangeLink(1, false, true));
  // Layer 1 drops from 1 to 0 and layer 2 from 2 to 1, so layer 2 stays one level deeper than its
  // base.
  EXPECT_EQ(Levels(*layers), (TLinkLevels{0, 0, 1, 0}));
  EXPECT_FALSE(layers->ChangeLink(3, false, true));

  // A level at the limit stops every new link.
  SetLevels(*layers, {0, 249, 0, 0});
  // Layer 3 itself is at 0; the 249 on layer 1 is enough to refuse.
  EXPECT_FALSE(layers->CanLink(3, true));

  SetLevels(*layers, {0, 1, 1, 2});
  // Nine layers from position 1 are cut to the three that exist, and each drops one level: 1, 1, 2
  // become 0, 0, 1.
  EXPECT_EQ(layers->ShiftLinkLevels(1, 9, true, 255), 3);
  EXPECT_EQ(Levels(*layers), (TLinkLevels{0, 0, 0, 1}));
  EXPECT_EQ(layers->ShiftLinkLevels(4, 1, true, 1), 0);
  EXPECT_FALSE(layers->ApplyLinkLevels({}, 0, 4));
}

// A layer can merge down when the layer below has the same level or one less and no member of its
// own group sits above it. The last two rows are the bottom layer, which has nothing below, and a
// position past the end.
TEST(LayerMngrLinks, CanMergeDownTable) {
  fakes::ScopedFakeHost host;
  struct Case {
    TLinkLevels levels;
    int32_t i;
    bool expected;
  } cases[] = {
      {{0, 1, 1}, 2, true},   // same level below
      {{0, 1, 2}, 2, true},   // one less below
      {{0, 1, 2}, 1, false},  // a base with a member above
      {{0, 0, 2}, 2, false},  // two below
      {{0, 1, 1}, 0, false},
      {{0, 1, 1}, 3, false},
  };
  for (const Case& c : cases) {
    auto layers = MakeLayers(static_cast<int32_t>(c.levels.size()));
    SetLevels(*layers, c.levels);
    EXPECT_EQ(layers->CanMergeDown(c.i), c.expected) << c.i;
  }
}

TEST(LayerMngrLinks, MoveGroupTable) {
  fakes::ScopedFakeHost host;
  struct Case {
    TLinkLevels levels;
    // Both positions refer to the order before the move, n counts the base and its members, and
    // result is the new position of the base. Moving up, taking the group out shifts the target:
    // to 4 with n 2 lands at 4 − 2 = 2, right under L4. Moving down, it lands at the target
    // itself.
    int32_t to, from, n, result;
    const char* names;
    TLinkLevels after;
  } cases[] = {
      // A two-layer group from 1 to the top of five: positions 2 and 3.
      {{0, 0, 1, 0, 0}, 4, 1, 2, 2, "L0 L3 L1 L2 L4", {0, 0, 0, 1, 0}},
      // Down to the bottom.
      {{0, 0, 0, 1, 0}, 0, 2, 2, 0, "L2 L3 L0 L1 L4", {0, 1, 0, 0, 0}},
      // Above a member: the moved group takes the member's level.
      {{0, 1, 0, 0, 1}, 2, 3, 2, 2, "L0 L1 L3 L4 L2", {0, 1, 1, 2, 0}},
      // Right above a base with members: one level deeper than the base.
      {{0, 1, 0, 0, 1}, 1, 3, 2, 1, "L0 L3 L4 L1 L2", {0, 1, 2, 1, 0}},
      // The size must match the group; the target must lie outside it.
      {{0, 0, 1, 0, 0}, 4, 1, 1, -1, "L0 L1 L2 L3 L4", {0, 0, 1, 0, 0}},
      {{0, 0, 1, 0, 0}, 2, 1, 2, -1, "L0 L1 L2 L3 L4", {0, 0, 1, 0, 0}},
      {{0, 0, 1, 0, 0}, 6, 1, 2, -1, "L0 L1 L2 L3 L4", {0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "to " << c.to << " from " << c.from);
    auto layers = MakeLayers(5);
    SetLevels(*layers, c.levels);
    // Asked before the move, since MoveGroup changes the order and levels that the answer depends
    // on. Both must agree on each row.
    EXPECT_TRUE(layers->CanMoveGroup(c.to, c.from, true, c.n) == (c.result >= 0));
    EXPECT_EQ(layers->MoveGroup(c.to, c.from, c.n), c.result);
    EXPECT_EQ(Names(*layers), c.names);
    // Refused rows repeat their starting levels here, which shows that a refusal changes nothing.
    EXPECT_EQ(Levels(*layers), c.after);
  }
}
