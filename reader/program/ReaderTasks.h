#pragma once
// The reader's three tasks: judge, fit and compress. Each answers the fields the parent checks,
// and fit and compress write the picture's bytes to fd 4 first. Two programs carry them: the lean
// reader (LeanTasks.cpp), which links the picture libraries and nothing of Qt, and the Qt reader
// (ReaderTasks.cpp), which draws what the lean one hands over: a PDF's first page, the formats
// only Qt's image plugins read, and a picture of ours the lean decoders did not draw.

#include "ParentBytes.h"
#include "ReaderWire.h"

// What the program makes ready after it gave up its rights, before its limits go on.
void PrepareDecoders(const PictureReaderRequest& request);

// Each program's three tasks; RunTask picks the request's.
reader_wire::WireAnswer JudgeTask(const PictureReaderRequest& request, ParentBytes& bytes);
reader_wire::WireAnswer FitTask(const PictureReaderRequest& request, ParentBytes& bytes);
reader_wire::WireAnswer CompressTask(const PictureReaderRequest& request, ParentBytes& bytes);

reader_wire::WireAnswer RunTask(const PictureReaderRequest& request, ParentBytes& bytes);
