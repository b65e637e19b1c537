#include "row_stage.h"

#include <algorithm>
#include <cstring>

std::span<uint8_t> bmpStageSpace(RowStage& stage) {
    if (stage.used == stage.bytes.size() && !bmpStageFlush(stage)) return {};
    return std::span<uint8_t>(stage.bytes).subspan(stage.used);
}

void bmpStageCommit(RowStage& stage, size_t count) { stage.used += count; }

bool bmpStageBytes(RowStage& stage, const uint8_t* data, size_t count) {
    while (count > 0) {
        const std::span<uint8_t> space = bmpStageSpace(stage);
        if (space.empty()) return false;
        const size_t piece = std::min(count, space.size());
        std::memcpy(space.data(), data, piece);
        bmpStageCommit(stage, piece);
        data += piece;
        count -= piece;
    }
    return true;
}

bool bmpStageFlush(RowStage& stage) {
    const size_t count = stage.used;
    stage.used = 0;
    return count == 0 || std::fwrite(stage.bytes.data(), 1, count, stage.file) == count;
}
