#include "events/event_names.h"

#include <cstring>

#include "events/packet_format.h"

namespace kp {
namespace {

struct NameEntry {
  uint8_t code;
  const char* text;
};

// State packets
constexpr NameEntry kStateNames[] = {
    {0, "設定"},
    {2, "色の設定"},
    {3, "色の設定"},
    {4, "グラデーションの設定"},
    {5, "グラデーションの設定"},
    {8, "設定"},
    {12, "設定"},
    {13, "ブラシの設定"},
    {16, "ブラシの設定"},
    {17, "ブラシの設定"},
    {18, "ブラシの設定"},
    {32, "文字の設定"},
    {33, "文字の設定"},
    {36, "トーンの設定"},
    {37, "トーンの設定"},
    {40, "グラデーションの設定"},
    {44, "ブラシの設定"},
    {45, "ブラシの設定"},
    {48, "ブラシの設定"},
    {50, "ブラシの設定"},
    {52, "ブラシの設定"},
    {53, "ブラシの設定"},
    {56, "ブラシの設定"},
    {57, "ブラシの設定"},
    {58, "ブラシの設定"},
    {60, "ブラシの設定"},
    {128, "ファイルの設定"},
    {129, "ファイルの設定"},
    {136, "範囲の設定"},
};
// Image-wide commands and markers
constexpr NameEntry kImageNames[] = {
    {0, "新規作成"},
    {1, "画像背景色"},
    {2, "画像サイズ"},
    {3, "画像解像度"},
    {4, "画像の 90°回転(時計回り)"},
    {5, "画像の 90°回転(反時計回り)"},
    {6, "画像の切り抜き"},
    {7, "表示レイヤの結合"},
    {8, "新規作成"},
    {9, "画像解像度"},
    {10, "表示レイヤの結合"},
    {16, "表示レイヤの左右反転"},
    {17, "表示レイヤの上下反転"},
    {18, "表示レイヤの 180°回転"},
    {19, "表示レイヤの色調反転"},
    {24, "すべてのレイヤの表示"},
    {25, "指定したレイヤのみ表示"},
    {26, "レイヤの表示状態の反転"},
    {32, "画像の左右反転"},
    {33, "画像の上下反転"},
    {34, "画像の 180° 回転"},
    {35, "画像の色調反転"},
    {254, "イベント記録の開始"},
    {255, "イベント記録の終了"},
};
// Layers
constexpr NameEntry kLayerNames[] = {
    {0, "新規レイヤ"},
    {1, "レイヤを削除"},
    {2, "削除"},
    {3, "レイヤを複製"},
    {4, "レイヤの順序"},
    {5, "下のレイヤと結合"},
    {6, "レイヤ移動"},
    {7, "レイヤ移動"},
    {8, "レイヤの表示範囲外を削除"},
    {9, "レイヤの切り取り"},
    {10, "下のレイヤと結合"},
    {11, "新規レイヤ"},
    {12, "レイヤ移動"},
    {13, "レイヤ移動"},
    {16, "レイヤの演算"},
    {17, "レイヤの不透明度"},
    {18, "レイヤの表示"},
    {19, "レイヤの名前"},
    {20, "透明部分を保護"},
    {21, "レイヤのディザ合成"},
    {24, "透明部分の塗りつぶし"},
    {25, "透明部分を反転"},
    {32, "レイヤの左右反転"},
    {33, "レイヤの上下反転"},
    {34, "レイヤの 180°回転"},
    {35, "レイヤの色調反転"},
    {36, "レイヤの 90°回転(時計回り)"},
    {37, "レイヤの 90°回転(反時計回り)"},
    {38, "レイヤの回転"},
    {39, "レイヤの拡大縮小"},
    {48, "左右反転"},
    {49, "上下反転"},
    {50, "180°回転"},
    {51, "色調反転"},
};
// Link groups
constexpr NameEntry kLinkNames[] = {
    {0, "下のレイヤとリンク"},
    {1, "リンク解除"},
    {8, "レイヤを削除"},
    {9, "レイヤ移動"},
    {10, "レイヤ移動"},
    {11, "レイヤの順序"},
    {12, "下のレイヤと結合"},
    {13, "リンクグループの削除"},
    {16, "リンクグループの表示状態"},
};
// Fills
constexpr NameEntry kFillNames[] = {
    {0, "塗りつぶし"},
    {1, "矩形塗りつぶし"},
    {2, "グラデーション"},
    {3, "楕円塗りつぶし"},
    {4, "多角形塗りつぶし"},
    {5, "塗りつぶし"},
    {6, "楕円塗りつぶし"},
};
// Masks and selections
constexpr NameEntry kMaskNames[] = {
    {0, "新規マスク"},
    {1, "選択解除"},
    {2, "マスクの削除"},
    {3, "選択範囲の反転"},
    {4, "マスクの複製"},
    {5, "選択"},
    {6, "マスクの表示範囲外を削除"},
    {7, "マスクの移動"},
    {8, "マスクの順序"},
    {9, "マスクの合成"},
    {10, "選択範囲の拡張"},
    {11, "レイヤの分離"},
    {12, "マスクの名前"},
    {13, "選択範囲の境界線"},
    {14, "選択範囲を使用"},
    {16, "矩形選択"},
    {17, "楕円選択"},
    {18, "多角形選択"},
    {19, "楕円選択"},
    {20, "すべて選択"},
    {21, "透明部分を選択範囲で置き換え"},
    {22, "レイヤからマスクを作成"},
    {24, "レイヤの分離"},
    {25, "選択範囲の拡張"},
    {26, "選択範囲の縮小"},
};
// Images
constexpr NameEntry kPixelNames[] = {
    {0, "貼り付け"},
    {1, "貼り付け"},
    {2, "開く"},
};
// Coverage
constexpr NameEntry kCoverageNames[] = {
    {0, "塗りつぶし"},
    {1, "自動選択"},
    {2, "塗りつぶし"},
    {3, "自動選択"},
    {4, "マジック消しゴム"},
    {5, "マジック消しゴム"},
    {16, "文字描画"},
    {17, "文字選択"},
    {32, "色域指定"},
};
// Filters, by kind
constexpr NameEntry kFilterNames[] = {
    {0, "ぼかし"},
    {1, "ぼかし(強)"},
    {2, "ぼかし(移動)"},
    {3, "ぼかし(ズーム)"},
    {4, "ぼかし(移動)"},
    {8, "シャープ"},
    {9, "シャープ(強)"},
    {10, "シャープ(カスタム)"},
    {12, "シャープ"},
    {13, "シャープ(強)"},
    {14, "シャープ(カスタム)"},
    {16, "レベル補正"},
    {17, "ガンマ補正"},
    {18, "明るさ・コントラスト"},
    {19, "色相・彩度"},
    {20, "グレースケール"},
    {21, "ポスタリゼーション"},
    {22, "ノイズ"},
    {23, "モザイク"},
    {24, "カラーバランス"},
    {25, "ノイズ"},
    {26, "モザイク"},
    {27, "ポスタリゼーション"},
    {32, "ぼかし(ガウス)"},
    {33, "ねじる"},
    {34, "エンボス"},
    {35, "波"},
    {36, "タイル"},
    {37, "雲模様・岩模様"},
    {38, "雲模様・岩模様"},
    {39, "照明"},
    {40, "床"},
    {48, "カラーハーフトーン"},
    {49, "モノクロ2階調"},
    {50, "エンボス"},
    {51, "カスタム"},
    {52, "輝度 -> 透明度"},
    {53, "輪郭検出"},
    {54, "グラデーションマップ"},
    {55, "極座標"},
    {56, "ソラリゼーション"},
    {57, "拡大縮小"},
    {58, "回転"},
    {59, "拡散"},
    {60, "レベル補正"},
    {61, "色相・彩度"},
    {62, "明るさ・コントラスト"},
    {63, "輝度 -> 透明度"},
    {64, "ぼかし"},
    {65, "ぼかし(強)"},
    {66, "ぼかし(ズーム)"},
    {67, "ぼかし(ガウス)"},
    {68, "渦巻き"},
    {69, "波"},
    {70, "雲模様"},
    {71, "プラズマ"},
    {72, "雲模様・岩模様"},
    {73, "タイル"},
    {74, "照明"},
    {80, "波"},
    {81, "色調反転"},
    {82, "左右反転"},
    {83, "上下反転"},
    {84, "180°回転"},
    {85, "波"},
    {86, "明るさの中間値"},
};

template <size_t N>
const char* Find(const NameEntry (&table)[N], uint8_t code) {
  for (const NameEntry& e : table)
    if (e.code == code) return e.text;
  return "";
}

// Glyph ordinals of the tool glyph set.
constexpr int kGlyphSeedEraser = 3, kGlyphDrawLocus = 18, kGlyphFillRectangle = 24,
              kGlyphFillEllipse = 25, kGlyphFillPolygon = 26, kGlyphSeedFill = 28,
              kGlyphGradient = 29, kGlyphSelectRectangle = 30, kGlyphSelectEllipse = 31,
              kGlyphSelectPolygon = 32, kGlyphMagicWand = 34, kGlyphMoveLayer = 35,
              kGlyphMoveLayerWithSelection = 36, kGlyphFillText = 37, kGlyphSelectText = 38,
              kGlyphDensity = 44, kGlyphCreate = 45, kGlyphDelete = 46, kGlyphProtectAlpha = 79;

}  // namespace

void EventName(uint8_t category, uint8_t code, std::string& text) {
  const char* found = "";
  switch (category) {
    case evcat::kState: found = Find(kStateNames, code); break;
    case evcat::kImage: found = Find(kImageNames, code); break;
    case evcat::kLayer: found = Find(kLayerNames, code); break;
    case evcat::kLink: found = Find(kLinkNames, code); break;
    case evcat::kFill: found = Find(kFillNames, code); break;
    case evcat::kMask: found = Find(kMaskNames, code); break;
    case evcat::kPixels: found = Find(kPixelNames, code); break;
    case evcat::kCoverage: found = Find(kCoverageNames, code); break;
    case evcat::kBatchMore:
    case evcat::kBatchFinal: found = "ストローク"; break;
    case evcat::kFilter0:
    case evcat::kFilter8:
    case evcat::kFilter16:
    case evcat::kFilter24:
    case evcat::kFilterExt: found = Find(kFilterNames, code); break;
    default: break;  // stroke begins and unknown categories have no name
  }
  text = found;
}

std::string EventName(uint8_t category, uint8_t code) {
  std::string text;
  EventName(category, code, text);
  return text;
}

int EventGlyph(uint8_t category, uint8_t code) {
  switch (category) {
    case evcat::kLayer:
      switch (code) {
        case 0: case 3: case 11: return kGlyphCreate;
        case 1: return kGlyphDelete;
        case 6: case 7: return kGlyphMoveLayer;
        case 12: case 13: return kGlyphMoveLayerWithSelection;
        case 17: return kGlyphDensity;
        case 20: return kGlyphProtectAlpha;
      }
      break;
    case evcat::kLink:
      switch (code) {
        case 8: case 13: return kGlyphDelete;
        case 9: return kGlyphMoveLayer;
        case 10: return kGlyphMoveLayerWithSelection;
      }
      break;
    case evcat::kFill:
      switch (code) {
        case 1: return kGlyphFillRectangle;
        case 2: return kGlyphGradient;
        case 3: case 6: return kGlyphFillEllipse;
        case 4: return kGlyphFillPolygon;
      }
      break;
    case evcat::kMask:
      switch (code) {
        case 0: case 4: return kGlyphCreate;
        case 2: return kGlyphDelete;
        case 16: return kGlyphSelectRectangle;
        case 17: case 19: return kGlyphSelectEllipse;
        case 18: return kGlyphSelectPolygon;
      }
      break;
    case evcat::kCoverage:
      switch (code) {
        case 0: case 2: return kGlyphSeedFill;
        case 1: case 3: return kGlyphMagicWand;
        case 4: case 5: return kGlyphSeedEraser;
        case 16: return kGlyphFillText;
        case 17: return kGlyphSelectText;
      }
      break;
    default:
      if (IsStrokeEventKind(category)) return kGlyphDrawLocus;
      break;
  }
  return kEventGlyphMenu;
}

bool IsStrokeEventKind(uint8_t category) {
  return IsStrokeBeginCategory(category) || category == evcat::kBatchMore ||
         category == evcat::kBatchFinal;
}

void BuildGradAttrBlock(uint8_t block[12], uint8_t shape, uint8_t colourMap, uint8_t repeatMode,
                        int32_t repeatCount, uint16_t value) {
  std::memset(block, 0, 12);
  block[evp::gradation::kShape] = shape;
  block[evp::gradation::kColourMap] = colourMap;
  block[evp::gradation::kRepeatMode] = repeatMode;
  PutLE16(block + evp::gradation::kRepeatCount, static_cast<uint16_t>(repeatCount));
  PutLE16(block + evp::gradation::kPayloadLength, value);
}

void InitExtEventParams(uint8_t record[50], uint16_t layer, uint16_t mask, uint16_t elementCount,
                        uint16_t elementSize) {
  std::memset(record, 0, evp::filter_ext::kBlock);
  PutLE16(record + evp::filter_ext::kLayer, layer);
  PutLE16(record + evp::filter_ext::kMask, mask);
  PutLE16(record + evp::filter_ext::kPayloadLength,
          static_cast<uint16_t>(uint32_t(elementCount) * elementSize));
  PutLE16(record + evp::filter_ext::kElementCount, elementCount);
  PutLE16(record + evp::filter_ext::kElementSize, elementSize);
}

}  // namespace kp
