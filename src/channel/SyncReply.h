#pragma once

#include "channel/RequestHandler.h"
#include "sync/SyncSummary.h"

// The answer to "sync": the round's summary as reply fields, and back.
//
//   {"ok":true,"uploaded":3,"applied":5,"conflicts":1,"finished":"2026-12-14T05:00:00Z"}
//   {"ok":false,"code":"failed","error":"The server cannot be reached (...).","kind":"unreachable",
//    "detail":"PROPFIND https://...: Couldn't connect to server","uploaded":0,...}
//
// A failed round keeps its counts: what was sent before the failure stays sent.
// "holes" and "setAside", when there are any: objects a computer's log waits for.
// `error` is the sentence in the program's language (`text`); `kind` and `detail`
// let the caller word it in its own.
RequestResult SyncSummaryResult(const SyncSummary& summary, const std::function<QString(TextId)>& text);
// A result that is not a round's (unreachable, busy...), or one without a kind,
// reads as a failed round with that result's sentence.
SyncSummary SyncSummaryOf(const RequestResult& result);
