#!/bin/sh
# Starts or resumes the whole training run in the background, detached from the shell.
# Finished models (resources/models/*.json) are skipped, interrupted ones resume from their
# checkpoints in tools/training/work/ckpt/. Extra arguments go to driver.py (e.g. --jobs 4).
#   tools/training/gradient/run.sh            start / resume
#   tools/training/gradient/run.sh stop       stop the driver and its training processes
#   tools/training/gradient/run.sh status     show what is running and what is finished
# Run from tools/training, where work/ is.
cd "$(dirname "$0")/.." || exit 1
mkdir -p work/logs
case "$1" in
  stop)
    [ -f work/driver.pid ] || { echo "no driver.pid"; exit 1; }
    pgid=$(cut -d' ' -f2 work/driver.pid)
    kill -TERM "-$pgid" && echo "stopped process group $pgid"
    exit 0 ;;
  status)
    ls ../../resources/models/[FS]_R[1-5]_[CL]_[49][468].json 2>/dev/null | wc -l | sed 's/$/ of 60 models finished/'
    ps -eo pid,pgid,etime,args | grep "[g]radient/train.py\|[g]radient/driver.py"
    tail -n 5 work/logs/driver.log 2>/dev/null
    exit 0 ;;
esac
OMP_NUM_THREADS=1 setsid nohup /usr/bin/python3 -W ignore gradient/driver.py "$@" >> work/logs/driver.log 2>&1 < /dev/null &
sleep 1
echo "driver started; log: tools/training/work/logs/driver.log"
