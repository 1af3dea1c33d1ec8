#pragma once
// Called (when set) by the thread that checkpoints a full commit log, before
// it flushes the file: tests hold the checkpoint back there.
extern void (*dbCheckpointProbe)();
