#pragma once

// How far mini-bucket bounds are tightened by shifting costs between the
// mini-buckets of a bucket: not at all, by moment matching as every bucket
// is processed, or by that followed by rounds of cost shifting over the
// whole join graph of the mini-buckets (whole-model passes only).
enum class Tightening : int { None = 0, MomentMatching = 1, JoinGraph = 2 };

constexpr int kDefaultTighteningRounds = 10;
