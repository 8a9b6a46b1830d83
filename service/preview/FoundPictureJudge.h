#pragma once
// How the service judges a found picture it is asked to show (JudgeFoundPicture) and makes the
// kept thumbnail of a large one (CompressedThumbnail), each in a reader. A benchmark's service puts
// its own in their place before it serves (the product never does): the service's code path is the
// same in both.

#include "PictureReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using FoundPictureJudge =
    std::function<PictureReaderAnswer(const PictureByteReader& read, uint64_t size, uint64_t readBlockBytes)>;
FoundPictureJudge& ServiceFoundPictureJudge();

using KeptThumbnailMaker =
    std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>& picture, int64_t aimKB)>;
KeptThumbnailMaker& ServiceKeptThumbnailMaker();
