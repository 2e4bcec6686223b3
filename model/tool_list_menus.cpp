/*
 * Fills the popup menus of the preset lists and carries out their entries, along with the new and
 * delete buttons and drops onto them. TOptionListMenu builds its entries once and adapts them in
 * Popup to the list its hook names, while the swatch and brush builders empty and refill a menu
 * for a given list. Most item and set clicks end in RunListItemEntry or RunListSetEntry, which act
 * on the list or the shared set operations and then select the current item again. The entries
 * keep references, so the list, or the TOptionListMenu object, must outlive the menu.
 */
#include "model/tool_list_menus.h"

#include <string>

#include "raster/prompter.h"
#include "raster/texts.h"
#include "kit/item_list_view.h"
#include "model/preset_list_views.h"

namespace kp {

namespace {

constexpr const char* kListMenuMore = "...";

struct TListDisplayItem {
  uint8_t Mode;
  TextId Caption;
};

// The set's words: the item and the set.
TextId ListItemWord(TPresetKind kind) {
  // Gradations alone have a word of their own here; the other kinds, swatches included, share the
  // brush word.
  return kind == TPresetKind::Gradation ? TextId::PresetWordGradation : TextId::PresetWordBrush;
}
TextId ListSetWord(TPresetKind kind) {
  switch (kind) {
    case TPresetKind::Gradation: return TextId::GradationSetWord;
    case TPresetKind::Swatch: return TextId::SwatchSetWord;
    default: return TextId::BrushSetWord;
  }
}

// The set may be reverted: it has a file that exists and it was changed.
bool ListSetCanRevert(TPresetKind kind, const TkPListView& list) {
  IPresetSetOps& ops = PresetSetOps();
  const std::string file = ops.SetFileName(kind);
  // The order matters: with no file name the file system is not asked at all.
  return !file.empty() && ops.FileExists(file) && list.GetModified();
}

// The set entries' clicks; after a load the list selects its current item
// again.
void RunListSetEntry(TPresetKind kind, TkPListView& list, int32_t id) {
  // loaded stays false after a save or a load that reports failure, and the selection is then left
  // alone here.
  IPresetSetOps& ops = PresetSetOps();
  bool loaded = false;
  switch (id) {
    case lmSetRevert: {
      const std::string file = ops.SetFileName(kind);
      // The name is fetched and tested again at the click, independently of the check that enabled
      // the entry.
      loaded = !file.empty() && ops.LoadSet(kind, file, false);
      break;
    }
    case lmSetAppend: loaded = ops.OpenSet(kind, true); break;
    case lmSetOpen: loaded = ops.OpenSet(kind, false); break;
    case lmSetSaveAs: ops.SaveSet(kind); break;
    default: break;
  }
  // The index is read after the load, since the contents behind it may have changed.
  if (loaded) list.SelectItem(list.GetCurrentIndex(), true);
}

// The item entries' clicks (the delete question names the item word). The
// option view's menu duplicates the pressed item, the brush list's the
// current one.
void RunListItemEntry(TkPListView& list, int32_t id, TextId itemWord, bool duplicatePressed) {
  // Taken before the action, so the question and the deletion concern the same item.
  const int32_t k = list.GetCurrentIndex();
  switch (id) {
    case lmItemNew: list.NewItem(true); break;
    case lmItemDuplicate:
      // Both ways put the copy at the end: in a list of 5 items it goes to index 5. They differ in
      // the source, the pressed item or the current one.
      if (duplicatePressed)
        list.DuplicatePressedItem(list.GetCount(), true);
      else
        list.CopyItem(list.GetCount(), k, true);
      break;
    case lmItemDelete:
      if (AskConfirm(FormatText(TextId::PresetDeleteQuestion, {Text(itemWord)}), kButtonYes | kButtonNo) ==
          kResultYes)
        list.DeleteItem(k, true);
      break;
    case lmItemEdit: list.EditItem(k); break;
    // An unknown id leaves without selecting anything, unlike a declined delete, which still
    // reaches the selection below.
    default: return;
  }
  // Reads the index afresh instead of using k, because a new or deleted item can move the current
  // one.
  list.SelectItem(list.GetCurrentIndex(), true);
}

// The item entries' enabling by the list's own checks.
void EnableListItemEntries(TPopupMenuModel& menu, TkPListView& list) {
  // The results of Find are used unchecked, so the menu must already contain these four entries. n
  // is the position after the last item, where New and Duplicate insert; for Duplicate the list is
  // its own source.
  const int32_t n = list.GetCount(), k = list.GetCurrentIndex();
  menu.Find(lmItemNew)->Enabled = list.CanInsertAt(n);
  menu.Find(lmItemDuplicate)->Enabled = list.CanReplaceItem(n, &list, k);
  menu.Find(lmItemDelete)->Enabled = list.CanDeleteItem(k);
  menu.Find(lmItemEdit)->Enabled = list.CanEditItem(k);
}

void AddListDisplayEntries(TPopupMenuModel& menu, TkPListView& list, std::initializer_list<TListDisplayItem> items) {
  for (const TListDisplayItem& d : items) {
    // The mode is captured by value because the entry d is gone by the time of a click. The id is
    // lmDisplay plus the mode, which keeps the display entries apart from one another.
    const int32_t i = menu.Add(Text(d.Caption), lmDisplay + d.Mode, [&list, mode = d.Mode] { list.SetDisplayMode(mode); });
    // The mark shows the mode at the time of building. A click changes the list but not the mark,
    // so the menu has to be built again before it is next shown.
    menu.Entries()[static_cast<size_t>(i)].Checked = list.DisplayMode() == d.Mode;
  }
}

}  // namespace

// ---- PopOption -----------------------------------------------------------------------------

TOptionListMenu::TOptionListMenu(TOptionMenuHooks hooks) : hooks_(std::move(hooks)) {
  // These captions use the general words for item and set; Popup replaces them with the words of
  // the actual kind.
  const std::string item = Text(TextId::PresetWordItem), set = Text(TextId::PresetWordSet);
  // The outer lambda returns a handler holding its own copy of the id. The handler also holds
  // this, so the object must stay at its address while the menu is in use.
  const auto click = [this](int32_t id) { return [this, id] { Click(id); }; };
  menu_.Add(FormatText(TextId::PresetMenuNew, {item, kListMenuMore}), lmItemNew, click(lmItemNew));
  menu_.Add(FormatText(TextId::PresetMenuDuplicate, {item, ""}), lmItemDuplicate, click(lmItemDuplicate));
  menu_.Add(FormatText(TextId::PresetMenuDelete, {item, kListMenuMore}), lmItemDelete, click(lmItemDelete));
  menu_.AddSeparator();
  menu_.Add(FormatText(TextId::PresetMenuEdit, {item, kListMenuMore}), lmItemEdit, click(lmItemEdit));
  menu_.AddSeparator();
  menu_.Add(FormatText(TextId::PresetMenuSetRevert, {set, kListMenuMore}), lmSetRevert, click(lmSetRevert));
  menu_.Add(FormatText(TextId::PresetMenuSetAppend, {set, kListMenuMore}), lmSetAppend, click(lmSetAppend));
  menu_.Add(FormatText(TextId::PresetMenuSetSave, {set, kListMenuMore}), lmSetSaveAs, click(lmSetSaveAs));
  menu_.Add(Text(TextId::PresetEditorSetReplace), lmSetOpen, click(lmSetOpen));
  menu_.AddSeparator();
  menu_.Add(Text(TextId::OptionMenuDoubleClickEdits), lmDoubleClickEdits, click(lmDoubleClickEdits));
}

void TOptionListMenu::Popup() {
  // Without a hook, a set or a list, the captions and enabled states remain as they last were.
  const TOptionSetTarget t = hooks_.target ? hooks_.target() : TOptionSetTarget{};
  if (!t.hasSet || !t.list) return;
  const std::string item = Text(ListItemWord(t.kind)), set = Text(ListSetWord(t.kind));
  Entry(lmItemNew).Caption = FormatText(TextId::PresetMenuNew, {item, kListMenuMore});
  Entry(lmItemDuplicate).Caption = FormatText(TextId::PresetMenuDuplicate, {item, ""});
  Entry(lmItemDelete).Caption = FormatText(TextId::PresetMenuDelete, {item, kListMenuMore});
  Entry(lmItemEdit).Caption = FormatText(TextId::PresetMenuEdit, {item, kListMenuMore});
  Entry(lmSetRevert).Caption = FormatText(TextId::PresetMenuSetRevert, {set, kListMenuMore});
  Entry(lmSetAppend).Caption = FormatText(TextId::PresetMenuSetAppend, {set, kListMenuMore});
  Entry(lmSetSaveAs).Caption = FormatText(TextId::PresetMenuSetSave, {set, kListMenuMore});
  Entry(lmSetOpen).Caption = FormatText(TextId::PresetMenuSetOpen, {set, kListMenuMore});
  EnableListItemEntries(menu_, *t.list);
  // Reverting depends on the file and on changes; the other set entries are available whenever
  // there is a target.
  Entry(lmSetRevert).Enabled = ListSetCanRevert(t.kind, *t.list);
  Entry(lmSetAppend).Enabled = Entry(lmSetSaveAs).Enabled = Entry(lmSetOpen).Enabled = true;
  TMenuEntry& dbl = Entry(lmDoubleClickEdits);
  dbl.Enabled = true;
  dbl.Checked = hooks_.doubleClickEdits && hooks_.doubleClickEdits();
}

void TOptionListMenu::Click(int32_t id) {
  // The target is asked for again instead of being kept from Popup, so the click works on the list
  // that is current at that moment.
  const TOptionSetTarget t = hooks_.target ? hooks_.target() : TOptionSetTarget{};
  if (!t.hasSet || !t.list) return;
  TkPListView& list = *t.list;
  switch (id) {
    case lmItemNew:
    case lmItemDuplicate:
    case lmItemDelete:
    // Returns at once, since RunListItemEntry has already selected the current item again.
    case lmItemEdit: RunListItemEntry(list, id, ListItemWord(t.kind), true); return;
    case lmSetRevert:
    case lmSetAppend:
    case lmSetOpen:
    // Leads to the selection at the end, which therefore also runs after a save or an unsuccessful
    // load.
    case lmSetSaveAs: RunListSetEntry(t.kind, list, id); break;
    case lmDoubleClickEdits: {
      // The new state is the opposite of what the hook reports. With no hook to report it, the old
      // state counts as off and the click asks for on.
      const bool on = !(hooks_.doubleClickEdits && hooks_.doubleClickEdits());
      if (hooks_.setDoubleClickEdits) hooks_.setDoubleClickEdits(on);
      break;
    }
    default: return;
  }
  list.SelectItem(list.GetCurrentIndex(), true);
}

// ---- PopSwatch and PopBrush ----------------------------------------------------------------

void BuildSwatchListMenu(TPopupMenuModel& menu, TSwatchListView& list) {
  // Emptying the menu first lets the same object be filled again for each popup without doubling
  // entries.
  menu.Entries().clear();
  TkPListView& view = list;
  int32_t i = menu.Add(Text(TextId::SwatchMenuNewColor), lmItemNew, [&view] {
    view.NewItem(true);
  });
  // Set through the index from Add. EnableListItemEntries can't be used here, as this menu has no
  // duplicate, delete or edit entry for it to find.
  menu.Entries()[static_cast<size_t>(i)].Enabled = list.CanInsertAt(list.GetCount());
  menu.AddSeparator();
  AddListDisplayEntries(menu, list,
                    {{lvmText, TextId::PresetMenuDispText},
                     {lvmIconSmall, TextId::PresetMenuDispIconS},
                     {lvmIcon, TextId::PresetMenuDispIconM},
                     {lvmIconLarge, TextId::PresetMenuDispIconL},
                     {lvmListSmall, TextId::SwatchMenuDispList}});
  menu.AddSeparator();
  const std::string set = Text(TextId::SwatchSetWord);
  // view is itself a reference, so the handlers refer to the caller's list and not to a local of
  // this function; the id is copied into each handler.
  const auto setEntry = [&view](int32_t id) { return [&view, id] { RunListSetEntry(TPresetKind::Swatch, view, id); }; };
  i = menu.Add(Text(TextId::SwatchMenuRevert), lmSetRevert, setEntry(lmSetRevert));
  menu.Entries()[static_cast<size_t>(i)].Enabled = ListSetCanRevert(TPresetKind::Swatch, list);
  menu.Add(FormatText(TextId::PresetMenuSetAppend, {set, kListMenuMore}), lmSetAppend, setEntry(lmSetAppend));
  menu.Add(FormatText(TextId::PresetMenuSetSave, {set, kListMenuMore}), lmSetSaveAs, setEntry(lmSetSaveAs));
  menu.Add(FormatText(TextId::ListMenuSetReplace, {set, kListMenuMore}), lmSetOpen, setEntry(lmSetOpen));
}

void BuildBrushListMenu(TPopupMenuModel& menu, TkPListView& list) {
  menu.Entries().clear();
  const std::string item = Text(TextId::PresetWordBrush), set = Text(TextId::BrushSetWord);
  // The false makes Duplicate copy the current item, where the option menu copies the pressed one.
  const auto itemEntry = [&list](int32_t id) { return [&list, id] { RunListItemEntry(list, id, TextId::PresetWordBrush, false); }; };
  const auto setEntry = [&list](int32_t id) { return [&list, id] { RunListSetEntry(TPresetKind::Brush, list, id); }; };
  menu.Add(FormatText(TextId::PresetMenuNew, {item, kListMenuMore}), lmItemNew, itemEntry(lmItemNew));
  menu.Add(FormatText(TextId::PresetMenuDuplicate, {item, ""}), lmItemDuplicate, itemEntry(lmItemDuplicate));
  menu.Add(FormatText(TextId::PresetMenuDelete, {item, kListMenuMore}), lmItemDelete, itemEntry(lmItemDelete));
  menu.AddSeparator();
  menu.Add(FormatText(TextId::PresetMenuEdit, {item, kListMenuMore}), lmItemEdit, itemEntry(lmItemEdit));
  // Has to come after the four item entries are added, because it looks them up by id.
  EnableListItemEntries(menu, list);
  menu.AddSeparator();
  AddListDisplayEntries(menu, list,
                    {{lvmText, TextId::PresetMenuDispText},
                     {lvmIconSmall, TextId::PresetMenuDispIconS},
                     {lvmIcon, TextId::PresetMenuDispIconM},
                     {lvmIconLarge, TextId::PresetMenuDispIconL},
                     {lvmListSmall, TextId::PresetMenuDispListS},
                     {lvmList, TextId::PresetMenuDispListM},
                     {lvmListLarge, TextId::PresetMenuDispListL}});
  menu.AddSeparator();
  const int32_t i = menu.Add(FormatText(TextId::PresetMenuSetRevert, {set, kListMenuMore}), lmSetRevert, setEntry(lmSetRevert));
  menu.Entries()[static_cast<size_t>(i)].Enabled = ListSetCanRevert(TPresetKind::Brush, list);
  menu.Add(FormatText(TextId::PresetMenuSetAppend, {set, kListMenuMore}), lmSetAppend, setEntry(lmSetAppend));
  menu.Add(FormatText(TextId::PresetMenuSetSave, {set, kListMenuMore}), lmSetSaveAs, setEntry(lmSetSaveAs));
  menu.Add(FormatText(TextId::ListMenuSetReplace, {set, kListMenuMore}), lmSetOpen, setEntry(lmSetOpen));
}

// ---- the buttons ---------------------------------------------------------------------------

bool OptionNewButtonClick(const TOptionSetTarget& target, const std::function<bool()>& storeCurrent,
                          const std::function<void()>& relayout) {
  // Without a target nothing happens, not even the relayout. With one, relayout runs whether or
  // not an item was stored, and the result tells which it was.
  if (!target.hasSet || !target.list) return false;
  bool stored = false;
  if (target.list->CanInsertAt(target.list->GetCount()) && storeCurrent) stored = storeCurrent();
  if (relayout) relayout();
  return stored;
}

bool OptionDeleteButtonClick(const TOptionSetTarget& target, bool alt, const std::function<void()>& relayout) {
  if (!target.hasSet || !target.list) return false;
  TkPListView& list = *target.list;
  bool deleted = false;
  const int32_t k = list.GetCurrentIndex();
  if (list.CanDeleteItem(k)) {
    // With alt set the question is skipped, because the || stops before AskConfirm is called.
    const bool yes =
        alt || AskConfirm(FormatText(TextId::PresetDeleteQuestion, {Text(ListItemWord(target.kind))}),
                          kButtonYes | kButtonNo) == kResultYes;
    if (yes) deleted = list.DeleteItem(k, true);
  }
  // Runs after a refused or declined deletion too, so the caller must look at the result to learn
  // whether an item went.
  if (relayout) relayout();
  return deleted;
}

bool SwatchNewButtonClick(TSwatchListView& list, uint32_t colour) {
  // The count serves as the insert position, so in a list of 12 colours the new one gets index 12.
  if (!list.CanInsertAt(list.GetCount())) return false;
  return list.InsertColor(list.GetCount(), colour, true);
}

bool SwatchNewAccepts(TSwatchListView& list, TkPListView* source) {
  // The cast gives null for a null source as well as for a list of another type, and both are
  // turned down by the next line.
  auto* swatches = dynamic_cast<TSwatchListView*>(source);
  return swatches && list.CanAddFrom(swatches, swatches->PressedIndex()) && list.CanInsertAt(list.GetCount());
}

bool SwatchNewDrop(TSwatchListView& list, TkPListView* source) {
  // Repeats the test made while dragging; once it passes, source is known to be non-null and can
  // be used below.
  if (!SwatchNewAccepts(list, source)) return false;
  return source->CopyItemTo(list, TTargetIndex(list.GetCount()), TSourceIndex(source->PressedIndex()), true);
}

bool SwatchDeleteAccepts(TSwatchListView& list, TkPListView* source) {
  // Only items of this very list are accepted. The source and the list are then the same object,
  // so its pressed index is the dragged item.
  return source == &list && list.CanDeleteItem(list.PressedIndex());
}

bool SwatchDeleteDrop(TSwatchListView& list, TkPListView* source) {
  // The drop deletes without a question, unlike the delete button of the option view.
  if (!SwatchDeleteAccepts(list, source)) return false;
  return list.DeleteItem(list.PressedIndex(), true);
}

}  // namespace kp
