"""trisep.dask.split_files on a LocalCluster of two worker processes."""

import os
import signal
import time

import pytest
from conftest import mix, write_wav

distributed = pytest.importorskip("dask.distributed")
import trisep.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def test_files_split_on_workers_equal_the_tools(tmp_path, cli, client):
    paths = [write_wav(tmp_path / f"in{k}.wav", mix(0.4 + 0.1 * k, 1 + k % 2, seed=k))
             for k in range(7)]
    corrupt = tmp_path / "corrupt.wav"
    corrupt.write_bytes(b"RIFF" + os.urandom(200))
    paths.insert(3, str(corrupt))

    results = trisep.dask.split_files(paths, tmp_path / "stems", client=client,
                                      quality="high")
    cli("split", "-q", "--quality", "high", "-o", tmp_path / "tool",
        *[p for p in paths if p != str(corrupt)])

    assert [r["input"] for r in results] == paths
    failed = results[3]
    assert failed["status"] == "failed" and "corrupt.wav" in failed["error"]
    for r in results[:3] + results[4:]:
        assert r["status"] == "ok", r
        assert r["durationSeconds"] > 0 and r["speedTimesRealTime"] > 0
        for out in r["outputs"]:
            tool = tmp_path / "tool" / os.path.basename(out)
            assert open(out, "rb").read() == tool.read_bytes(), out
    assert sorted(os.listdir(tmp_path / "stems")) == sorted(os.listdir(tmp_path / "tool"))


def test_best_quality_on_workers_equals_the_tools(tmp_path, cli, client):
    path = write_wav(tmp_path / "in.wav", mix(0.6, 2, seed=4))
    results = trisep.dask.split_files([path], tmp_path / "stems", client=client, quality="best")
    cli("split", "-q", "--quality", "best", "-o", tmp_path / "tool", path)
    assert results[0]["status"] == "ok", results[0]
    for out in results[0]["outputs"]:
        tool = tmp_path / "tool" / os.path.basename(out)
        assert open(out, "rb").read() == tool.read_bytes(), out


def test_a_killed_workers_file_is_split_again_and_leaves_nothing_partial(tmp_path, cli,
                                                                          client):
    # Four minutes of stereo: over a second of work even on a fast machine, and the worker dies
    # 0.1 s into it (40 s could end before the kill).
    path = write_wav(tmp_path / "long.wav", mix(240.0, 2, seed=21))
    pids = client.run(os.getpid)
    future = client.submit(trisep.dask._split_one, path, str(tmp_path / "stems"), "high", {},
                           pure=False)
    deadline = time.monotonic() + 30
    victim = None
    while victim is None and time.monotonic() < deadline:
        executing = client.run(
            lambda dask_worker: [str(k) for k, t in dask_worker.state.tasks.items()
                                 if t.state == "executing"])
        victim = next((w for w, keys in executing.items() if future.key in keys), None)
        time.sleep(0.02)
    assert victim is not None, "the task never started"
    time.sleep(0.1)
    os.kill(pids[victim], signal.SIGKILL)

    result = future.result(timeout=120)
    suspicious = client.run_on_scheduler(
        lambda dask_scheduler: dask_scheduler.tasks[future.key].suspicious
        if future.key in dask_scheduler.tasks else None)
    assert result["status"] == "ok", result
    # The scheduler saw the worker die while running it, and ran it again.
    assert suspicious == 1
    cli("split", "-q", "--quality", "high", "-o", tmp_path / "tool", path)
    assert sorted(os.listdir(tmp_path / "stems")) == sorted(os.listdir(tmp_path / "tool"))
    for name in os.listdir(tmp_path / "tool"):
        assert (tmp_path / "stems" / name).read_bytes() == \
            (tmp_path / "tool" / name).read_bytes(), name
