// Shift-JIS vocabulary of the sample scripts. Generated once from its UTF-8
// spelling (kept beside each entry); every entry is an escaped byte string.
#include "samplegen/vocabulary.h"

namespace tarnpak::samplegen {

const std::array<std::string_view, 89> kNouns = {
    "\x8A\x77\x8D\x5A",                          // 学校
    "\x95\x94\x89\xAE",                          // 部屋
    "\x98\x4C\x89\xBA",                          // 廊下
    "\x89\xAE\x8F\xE3",                          // 屋上
    "\x8B\xF3",                                  // 空
    "\x89\x4A",                                  // 雨
    "\x96\xE9",                                  // 夜
    "\x92\xA9",                                  // 朝
    "\x8E\xE8\x8E\x86",                          // 手紙
    "\x94\xE0",                                  // 扉
    "\x91\x8B",                                  // 窓
    "\x8A\x4B\x92\x69",                          // 階段
    "\x8B\xB3\x89\xEF",                          // 教会
    "\x90\x58",                                  // 森
    "\x8A\x43",                                  // 海
    "\x8B\x4C\x89\xAF",                          // 記憶
    "\x96\xB2",                                  // 夢
    "\x97\xCD",                                  // 力
    "\x8C\xF5",                                  // 光
    "\x89\x65",                                  // 影
    "\x8C\x8C",                                  // 血
    "\x8E\x9E\x8A\xD4",                          // 時間
    "\x96\xF1\x91\xA9",                          // 約束
    "\x96\xBC\x91\x4F",                          // 名前
    "\x95\xEA\x82\xB3\x82\xF1",                  // 母さん
    "\x90\xE6\x90\xB6",                          // 先生
    "\x97\x46\x92\x42",                          // 友達
    "\x92\x87\x8A\xD4",                          // 仲間
    "\x93\x47",                                  // 敵
    "\x8C\xAE",                                  // 鍵
    "\x92\x6E\x90\x7D",                          // 地図
    "\x96\x7B",                                  // 本
    "\x8E\xCA\x90\x5E",                          // 写真
    "\x95\x5C\x8F\xEE",                          // 表情
    "\x97\x5C\x8A\xB4",                          // 予感
    "\x90\xA2\x8A\x45",                          // 世界
    "\x8A\x58",                                  // 街
    "\x89\x77",                                  // 駅
    "\x93\x64\x8E\xD4",                          // 電車
    "\x89\xD4",                                  // 花
    "\x95\x97",                                  // 風
    "\x8C\x8E",                                  // 月
    "\x90\xAF",                                  // 星
    "\x90\x53",                                  // 心
    "\x8C\xBE\x97\x74",                          // 言葉
    "\x93\x9A\x82\xA6",                          // 答え
    "\x97\x9D\x97\x52",                          // 理由
    "\x90\x5E\x8E\xC0",                          // 真実
    "\x89\x52",                                  // 嘘
    "\x94\xE9\x96\xA7",                          // 秘密
    "\x88\xD3\x96\xA1",                          // 意味
    "\x8B\x43\x94\x7A",                          // 気配
    "\x83\x5C\x83\x74\x83\x40",                  // ソファ
    "\x83\x68\x83\x41",                          // ドア
    "\x83\x65\x81\x5B\x83\x75\x83\x8B",          // テーブル
    "\x83\x78\x83\x62\x83\x68",                  // ベッド
    "\x83\x4A\x81\x5B\x83\x65\x83\x93",          // カーテン
    "\x83\x6D\x81\x5B\x83\x67",                  // ノート
    "\x83\x69\x83\x43\x83\x74",                  // ナイフ
    "\x83\x89\x83\x93\x83\x76",                  // ランプ
    "\x83\x52\x81\x5B\x83\x71\x81\x5B",          // コーヒー
    "\x95\x5C\x8E\x44",                          // 表札
    "\x90\x7D\x8F\x91\x8E\xBA",                  // 図書室
    "\x95\xDB\x8C\x92\x8E\xBA",                  // 保健室
    "\x91\xCC\x88\xE7\x8A\xD9",                  // 体育館
    "\x92\x86\x92\xEB",                          // 中庭
    "\x97\xBE",                                  // 寮
    "\x90\x48\x93\xB0",                          // 食堂
    "\x97\x5B\x8F\xC4\x82\xAF",                  // 夕焼け
    "\x91\xAB\x89\xB9",                          // 足音
    "\x94\xDF\x96\xC2",                          // 悲鳴
    "\x97\x5C\x8C\xBE",                          // 予言
    "\x8B\x56\x8E\xAE",                          // 儀式
    "\x8C\x8B\x8A\x45",                          // 結界
    "\x94\x5C\x97\xCD",                          // 能力
    "\x95\x73\x89\xC2\x8E\x8B\x82\xCC\x97\xCD",  // 不可視の力
    "\x83\x8D\x83\x58\x83\x67",                  // ロスト
    "\x93\x83",                                  // 塔
    "\x8F\xE0",                                  // 鐘
    "\x8D\xD5\x92\x64",                          // 祭壇
    "\x94\x92\x82\xA2\x95\x9E",                  // 白い服
    "\x8D\x95\x82\xA2\x89\x65",                  // 黒い影
    "\x8F\xAD\x8F\x97",                          // 少女
    "\x82\xA0\x82\xCC\x90\x6C",                  // あの人
    "\x82\xDD\x82\xF1\x82\xC8",                  // みんな
    "\x8E\xA9\x95\xAA",                          // 自分
    "\x82\xA0\x82\xC8\x82\xBD",                  // あなた
    "\x8E\x84",                                  // 私
    "\x96\x6C",                                  // 僕
};

const std::array<std::string_view, 27> kModifiers = {
    "\x90\xC3\x82\xA9\x82\xC8",                          // 静かな
    "\x95\x73\x8E\x76\x8B\x63\x82\xC8",                  // 不思議な
    "\x97\xE2\x82\xBD\x82\xA2",                          // 冷たい
    "\x88\xC3\x82\xA2",                                  // 暗い
    "\x96\xBE\x82\xE9\x82\xA2",                          // 明るい
    "\x89\x93\x82\xA2",                                  // 遠い
    "\x89\xF9\x82\xA9\x82\xB5\x82\xA2",                  // 懐かしい
    "\x95\x7C\x82\xA2",                                  // 怖い
    "\x97\x44\x82\xB5\x82\xA2",                          // 優しい
    "\x8C\xC3\x82\xA2",                                  // 古い
    "\x90\x56\x82\xB5\x82\xA2",                          // 新しい
    "\x8F\xAC\x82\xB3\x82\xC8",                          // 小さな
    "\x91\xE5\x82\xAB\x82\xC8",                          // 大きな
    "\x94\x92\x82\xA2",                                  // 白い
    "\x90\xD4\x82\xA2",                                  // 赤い
    "\x8F\xAD\x82\xB5",                                  // 少し
    "\x82\xB8\x82\xC1\x82\xC6",                          // ずっと
    "\x82\xE0\x82\xA4",                                  // もう
    "\x82\xDC\x82\xBE",                                  // まだ
    "\x82\xAB\x82\xC1\x82\xC6",                          // きっと
    "\x82\xBD\x82\xD4\x82\xF1",                          // たぶん
    "\x96\x7B\x93\x96\x82\xC9",                          // 本当に
    "\x8B\x7D\x82\xC9",                                  // 急に
    "\x82\xE4\x82\xC1\x82\xAD\x82\xE8",                  // ゆっくり
    "\x82\xE2\x82\xC1\x82\xCF\x82\xE8",                  // やっぱり
    "\x82\xC8\x82\xBA\x82\xA9",                          // なぜか
    "\x82\xA2\x82\xC2\x82\xCC\x8A\xD4\x82\xC9\x82\xA9",  // いつの間にか
};

const std::array<std::string_view, 30> kVerbs = {
    "\x8C\xA9\x82\xA6\x82\xE9",                          // 見える
    "\x95\xB7\x82\xB1\x82\xA6\x82\xE9",                  // 聞こえる
    "\x8E\x76\x82\xA4",                                  // 思う
    "\x92\x6D\x82\xC1\x82\xC4\x82\xA2\x82\xE9",          // 知っている
    "\x91\xD2\x82\xC1\x82\xC4\x82\xA2\x82\xE9",          // 待っている
    "\x8D\x73\x82\xB1\x82\xA4",                          // 行こう
    "\x8B\x41\x82\xE9",                                  // 帰る
    "\x8D\x6C\x82\xA6\x82\xE9",                          // 考える
    "\x8A\x6F\x82\xA6\x82\xC4\x82\xA2\x82\xE9",          // 覚えている
    "\x96\x59\x82\xEA\x82\xBD",                          // 忘れた
    "\x92\x54\x82\xB5\x82\xC4\x82\xA2\x82\xE9",          // 探している
    "\x95\xE0\x82\xAD",                                  // 歩く
    "\x91\x96\x82\xC1\x82\xBD",                          // 走った
    "\x8F\xCE\x82\xC1\x82\xBD",                          // 笑った
    "\x8B\x83\x82\xA2\x82\xC4\x82\xA2\x82\xE9",          // 泣いている
    "\x8F\xC1\x82\xA6\x82\xBD",                          // 消えた
    "\x8A\x4A\x82\xA2\x82\xBD",                          // 開いた
    "\x95\xC2\x82\xDC\x82\xC1\x82\xC4\x82\xA2\x82\xE9",  // 閉まっている
    "\x91\xB1\x82\xA2\x82\xC4\x82\xA2\x82\xE9",          // 続いている
    "\x8E\x6E\x82\xDC\x82\xE9",                          // 始まる
    "\x8F\x49\x82\xED\x82\xC1\x82\xBD",                  // 終わった
    "\x82\xED\x82\xA9\x82\xE7\x82\xC8\x82\xA2",          // わからない
    "\x90\x4D\x82\xB6\x82\xE7\x82\xEA\x82\xC8\x82\xA2",  // 信じられない
    "\x8B\x43\x82\xC9\x82\xC8\x82\xE9",                  // 気になる
    "\x8A\xB4\x82\xB6\x82\xE9",                          // 感じる
    "\x8C\xC4\x82\xF1\x82\xC5\x82\xA2\x82\xE9",          // 呼んでいる
    "\x8E\xE7\x82\xE8\x82\xBD\x82\xA2",                  // 守りたい
    "\x8B\x96\x82\xB9\x82\xC8\x82\xA2",                  // 許せない
    "\x8E\x7E\x82\xDC\x82\xC1\x82\xBD",                  // 止まった
    "\x97\x68\x82\xEA\x82\xC4\x82\xA2\x82\xE9",          // 揺れている
};

const std::array<std::string_view, 11> kParticles = {
    "\x82\xCD",          // は
    "\x82\xAA",          // が
    "\x82\xF0",          // を
    "\x82\xC9",          // に
    "\x82\xC5",          // で
    "\x82\xC6",          // と
    "\x82\xCC",          // の
    "\x82\xD6",          // へ
    "\x82\xE0",          // も
    "\x82\xA9\x82\xE7",  // から
    "\x82\xDC\x82\xC5",  // まで
};

const std::array<std::string_view, 10> kEnders = {
    "\x81\x42",                  // 。
    "\x81\x49",                  // ！
    "\x81\x48",                  // ？
    "\x81\x63\x81\x63",          // ……
    "\x81\x49\x81\x48",          // ！？
    "\x81\x42\x81\x63\x81\x63",  // 。……
    "\x82\xCB\x81\x42",          // ね。
    "\x82\xE6\x81\x42",          // よ。
    "\x82\xA9\x81\x48",          // か？
    "\x82\xC8\x81\x63\x81\x63",  // な……
};

const std::array<std::string_view, 15> kInterjections = {
    "\x82\xA6\x82\xA6",                  // ええ
    "\x82\xA4\x82\xF1",                  // うん
    "\x82\xCD\x82\xA2",                  // はい
    "\x82\xA2\x82\xA2\x82\xA6",          // いいえ
    "\x82\xA0\x82\xCC",                  // あの
    "\x82\xA6\x82\xC1",                  // えっ
    "\x82\xD3\x82\xD3\x82\xC1",          // ふふっ
    "\x82\xBB\x82\xA4\x82\xA9",          // そうか
    "\x82\xC8\x82\xE9\x82\xD9\x82\xC7",  // なるほど
    "\x91\xD2\x82\xC1\x82\xC4",          // 待って
    "\x81\x63\x81\x63",                  // ……
    "\x82\xBF\x82\xE5\x82\xC1\x82\xC6",  // ちょっと
    "\x82\xCB\x82\xA6",                  // ねえ
    "\x82\xA8\x82\xA2",                  // おい
    "\x82\xB3\x82\xA0",                  // さあ
};

const std::array<std::string_view, 18> kChoices = {
    "\x82\xCD\x82\xA2",                                  // はい
    "\x82\xA2\x82\xA2\x82\xA6",                          // いいえ
    "\x92\xB2\x82\xD7\x82\xE9",                          // 調べる
    "\x98\x62\x82\xB7",                                  // 話す
    "\x88\xDA\x93\xAE\x82\xB7\x82\xE9",                  // 移動する
    "\x8D\x6C\x82\xA6\x82\xE9",                          // 考える
    "\x8B\x78\x82\xDE",                                  // 休む
    "\x96\xDF\x82\xE9",                                  // 戻る
    "\x90\xE6\x82\xD6\x90\x69\x82\xDE",                  // 先へ進む
    "\x95\x94\x89\xAE\x82\xF0\x8F\x6F\x82\xE9",          // 部屋を出る
    "\x91\x8B\x82\xCC\x8A\x4F\x82\xF0\x8C\xA9\x82\xE9",  // 窓の外を見る
    "\x97\x52\x88\xCB\x82\xC6\x98\x62\x82\xB7",          // 由依と話す
    "\x90\xB0\x8D\x81\x82\xF0\x92\x54\x82\xB7",          // 晴香を探す
    "\x89\xBD\x82\xE0\x82\xB5\x82\xC8\x82\xA2",          // 何もしない
    "\x89\xAE\x8F\xE3\x82\xD6\x8D\x73\x82\xAD",          // 屋上へ行く
    "\x90\x7D\x8F\x91\x8E\xBA\x82\xD6\x8D\x73\x82\xAD",  // 図書室へ行く
    "\x92\x86\x92\xEB\x82\xD6\x8D\x73\x82\xAD",          // 中庭へ行く
    "\x97\xBE\x82\xD6\x8B\x41\x82\xE9",                  // 寮へ帰る
};

const std::array<std::string_view, 8> kOtherSpeakers = {
    "\x98\x56\x90\x6C\x81\x75",          // 老人「
    "\x8F\x97\x82\xCC\x8E\x71\x81\x75",  // 女の子「
    "\x90\xE6\x90\xB6\x81\x75",          // 先生「
    "\x81\x48\x81\x48\x81\x48\x81\x75",  // ？？？「
    "\x92\x6A\x82\x61\x81\x75",          // 男Ｂ「
    "\x93\x58\x88\xF5\x81\x75",          // 店員「
    "\x8F\xAD\x8F\x97\x81\x75",          // 少女「
    "\x8A\xC7\x97\x9D\x90\x6C\x81\x75",  // 管理人「
};

const std::array<std::string_view, 11> kInlineTexts = {
    "\x88\xE8\x96\xA2",                          // 郁未
    "\x97\x52\x88\xCB",                          // 由依
    "\x90\xB0\x8D\x81",                          // 晴香
    "\x96\xBC\x96\xB3\x82\xB5",                  // 名無し
    "\x91\xE6\x88\xEA\x8F\xCD",                  // 第一章
    "\x91\xE6\x93\xF1\x8F\xCD",                  // 第二章
    "\x8D\xC5\x8F\x49\x8F\xCD",                  // 最終章
    "\x82\x61\x82\x66\x82\x6C\x82\x4F\x82\x50",  // ＢＧＭ０１
    "\x8C\xF8\x89\xCA\x89\xB9",                  // 効果音
    "\x83\x5A\x81\x5B\x83\x75",                  // セーブ
    "\x83\x8D\x81\x5B\x83\x68",                  // ロード
};

}  // namespace tarnpak::samplegen
