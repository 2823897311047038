"""Splits many files on a Dask cluster, one task per file, with the tool's own code.

>>> from dask.distributed import Client
>>> import trisep.dask
>>> results = trisep.dask.split_files(paths, "stems/", client=Client("scheduler:8786"))

Each task runs ``trisep.split_file`` on a worker: the worker reads the file, splits it and
writes the stems exactly as ``trisep split`` does, bit for bit. The paths and out_dir must
name the same files on every worker (a shared file system). An output appears only once it is
complete, so a worker killed mid-file leaves nothing behind, and Dask runs the task again
elsewhere.
"""

from __future__ import annotations

import os
import warnings
from typing import Any, Dict, Iterable, List, Union

from . import SplitError, UsageError, split_file

__all__ = ["split_files"]


def _split_one(path: str, folder: str, quality: str, options: Dict[str, Any]) -> Dict[str, Any]:
    """One task: the file's summary entry, with status "failed" and the error instead of an
    exception, and the tool's warnings."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = split_file(path, folder, quality=quality, **options)
        except (SplitError, UsageError, OSError) as e:
            result = dict(getattr(e, "result", None) or {"input": path, "outputs": []})
            result.update(status="failed", error=str(e))
    result["warnings"] = [str(w.message) for w in caught]
    return result


def split_files(paths: Iterable[Union[str, os.PathLike]], out_dir: Union[str, os.PathLike],
                client: Any = None, quality: str = "realtime",
                **options: Any) -> List[Dict[str, Any]]:
    """Splits every file of paths into out_dir, one Dask task per file.

    client: a ``dask.distributed.Client``; None takes the current one, or starts a
    LocalCluster for this call when there is none. quality and options: those of
    ``trisep.split_file`` (stems, headroom, format, bits, name, start, end, force, jobs).

    Returns one dict per path, in the order of paths: the file's ``--json`` summary entry
    (input, outputs, durationSeconds, speedTimesRealTime, status "ok", "truncated" or
    "failed", error), plus warnings. A failure, a worker lost more often than Dask retries
    included, is a "failed" entry with its reason: none is dropped and none stops the others.
    """
    from dask.distributed import Client, LocalCluster, get_client

    # Absolute here: a worker's current folder is not the caller's.
    inputs = [os.path.abspath(os.fspath(p)) for p in paths]
    folder = os.path.abspath(os.fspath(out_dir))
    own = None
    if client is None:
        try:
            client = get_client()
        except ValueError:
            own = client = Client(LocalCluster())
    try:
        futures = client.map(_split_one, inputs, folder=folder, quality=quality,
                             options=options, pure=False)
        results = []
        for path, future in zip(inputs, futures):
            try:
                results.append(future.result())
            except Exception as e:  # noqa: BLE001 - every failure is reported, none raised
                results.append({"input": path, "outputs": [], "status": "failed",
                                "error": f"{type(e).__name__}: {e}", "warnings": []})
        return results
    finally:
        if own is not None:
            cluster = own.cluster
            own.close()
            cluster.close()
