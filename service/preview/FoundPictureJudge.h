#pragma once
// How the service judges a found picture it is asked to show: JudgeFoundPicture, in a reader. A
// benchmark's service puts a judgement of its own in its place before it serves (the product
// never does): the service's code path is the same in both.

#include "PictureReader.h"

#include <cstdint>
#include <functional>

using FoundPictureJudge =
    std::function<PictureReaderAnswer(const PictureByteReader& read, uint64_t size, uint64_t readBlockBytes)>;
FoundPictureJudge& ServiceFoundPictureJudge();
