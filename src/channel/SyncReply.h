#pragma once

#include "channel/RequestHandler.h"
#include "sync/SyncSummary.h"

// The answer to "sync": the round's summary as reply fields, and back.
//
//   {"ok":true,"uploaded":3,"applied":5,"conflicts":1,"finished":"2026-12-14T05:00:00Z"}
//   {"ok":false,"code":"failed","error":"the server refused the password","uploaded":0,...}
//
// A failed round keeps its counts: what was sent before the failure stays sent.
RequestResult SyncSummaryResult(const SyncSummary& summary);
// A result that is not a round's (unreachable, busy...) reads as a failed round
// with that result's sentence.
SyncSummary SyncSummaryOf(const RequestResult& result);
