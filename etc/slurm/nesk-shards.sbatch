#!/bin/bash
# Builds one period of the license-usage archive as a Slurm job array: task I of N runs
# "nesk --shard I/N", so the N tasks build disjoint sets of products side by side on the one
# archive and together write what one build of every product writes (nesk(1), SHARDS).
#
#   sbatch --array=1-8 etc/slurm/nesk-shards.sbatch 2024-01-01 2024-12-31
#
# The array's size is the shard count: keep it from night to night, so that each product
# stays in its shard. Every node needs the archive directory of nesk.conf on a shared file
# system with flock(2) across nodes (NFSv4, Lustre mounted with "flock"); the temporary and
# log directories may be node-local. Each shard logs to NESK.shard-I-of-N.log. The array
# must be contiguous (1-8, or 0-7: shards count from the array's first id), with any
# "%limit" on how many run at once.
#SBATCH --job-name=nesk-shards
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=2
#SBATCH --mem=4G
#SBATCH --time=12:00:00
#SBATCH --output=nesk-shards-%A_%a.out
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: sbatch --array=1-N $0 <start> <end>" >&2
    exit 2
fi
: "${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=1-N}"
: "${SLURM_ARRAY_TASK_COUNT:?submit with sbatch --array=1-N}"

NESK=${NESK:-/usr/bin/nesk}
NESK_CONF=${NESK_CONF:-/var/opt/quelto/etc/nesk.conf}
# Shard numbers run from 1 to N whatever the array's first id is.
shard=$(( SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-1} + 1 ))

status=0
"$NESK" -v --shard "$shard/$SLURM_ARRAY_TASK_COUNT" -c "$NESK_CONF" "$1" "$2" || status=$?
# 3: built, but no input file of this shard's products in the period (a shard may own no
# product at all); not a failure of the array.
if [ "$status" -eq 3 ]; then
    echo "nesk shard $shard/$SLURM_ARRAY_TASK_COUNT: no input for its products" >&2
    status=0
fi
exit "$status"
