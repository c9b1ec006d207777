// Diagnosis only: preloaded into a benchmark run, it makes the flush of a file to the disk
// return at once, so that a run shows how much of its time the durable backup copy costs.
// Never for real use: a crash would then lose the backup of a deleted job.
extern "C" {
int fsync(int)
{
    return 0;
}

int fdatasync(int)
{
    return 0;
}
}
