#include "FoundPictureJudge.h"

#include "FoundPicture.h"

FoundPictureJudge& ServiceFoundPictureJudge() {
  // Never destroyed: a connection's queue may still judge a picture as the process exits.
  static FoundPictureJudge* judge = new FoundPictureJudge(JudgeFoundPicture);
  return *judge;
}

KeptThumbnailMaker& ServiceKeptThumbnailMaker() {
  // Never destroyed, as the judge.
  static KeptThumbnailMaker* maker = new KeptThumbnailMaker(CompressedThumbnail);
  return *maker;
}
