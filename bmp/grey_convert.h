// SPDX-License-Identifier: MIT
// Internal: conversion of stored pixel rows into rows of an 8-bit grey image.
#ifndef BMP_GREY_CONVERT_H
#define BMP_GREY_CONVERT_H

#include <cstdint>

#include "kernels/grey_mean.h"
#include "kernels/index_kernels.h"

// Grey level of each palette index; 24-bit rows do not use it.
using BmpGreyTable = BmpIndexTable;

// Converts the first `width` pixels of one stored row into `destination`,
// reading no more than the bytes those pixels occupy and writing exactly
// `width` bytes. `width` must not be negative.
using BmpGreyRowConverter = void (*)(const uint8_t* source, uint8_t* destination, int32_t width,
                                  const BmpGreyTable& table);

// The converter for 1, 4, 8 or 24 bits per pixel with `table`; null for any
// other count. 8-bit rows through a table that gives each index itself are
// copied.
BmpGreyRowConverter greyRowConverter(uint32_t bitCount, const BmpGreyTable& table);

#endif
