// Internal: conversion of stored pixel rows into rows of an 8-bit grey image.
#ifndef BMP_GREY_CONVERT_H
#define BMP_GREY_CONVERT_H

#include <array>
#include <cstdint>

// Grey level of each palette index; 24-bit rows do not use it.
using GreyTable = std::array<uint8_t, 256>;

// sum / 3, rounded down, for the sums of three bytes (0 to 765), as a
// multiply and a 16-bit shift that vector code can do on 16-bit lanes;
// 21846 / 65536 exceeds 1/3 by less than 1 / (3 * 766), so the quotient is
// exact over that range.
inline constexpr uint32_t kGreyThirdMultiplier = 21846;

constexpr uint8_t greyMean(uint32_t sum) {
    return static_cast<uint8_t>((sum * kGreyThirdMultiplier) >> 16);
}

// Converts the first `width` pixels of one stored row into `destination`,
// reading no more than the bytes those pixels occupy and writing exactly
// `width` bytes. `width` must not be negative.
using GreyRowConverter = void (*)(const uint8_t* source, uint8_t* destination, int32_t width,
                                  const GreyTable& table);

// The converter for 1, 4, 8 or 24 bits per pixel; null for any other count.
GreyRowConverter greyRowConverter(uint32_t bitCount);

#endif
