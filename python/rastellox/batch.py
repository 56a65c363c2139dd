"""One command over many files as Dask tasks.

Each task reads one file, runs the operation and writes one output on a worker;
a file that fails gives its error in the results and the others go on.  Outputs
are written whole or not at all (a temporary file renamed over the target).
"""

from __future__ import annotations

import inspect
import os
import struct
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Dict, Iterable, List, Optional, Tuple, Union

import numpy as np

from . import _dib, adjust, convert, dither, filters, io
from .errors import ArgumentError, RastelloError, refused

PathLike = Union[str, "os.PathLike[str]"]

#: The tool's command names and the functions that run them.
COMMANDS: Dict[str, Callable[..., Any]] = {
    "convert": convert.convert,
    "brightness-contrast": adjust.brightness_contrast,
    "hue-saturation": adjust.hue_saturation,
    "cmyk-levels": adjust.cmyk_levels,
    "gamma": adjust.gamma,
    "desaturate": adjust.desaturate,
    "replace-color": adjust.replace_color,
    "filter": filters.filter,
    "dither": dither.dither,
}


@dataclass(frozen=True)
class BatchResult:
    """What became of one input: ``output`` when it was written, else ``error``
    (the tool's line for the failure) and ``status`` (the library's code, or None
    when the failure was not the library's)."""

    input: str
    output: Optional[str]
    error: Optional[str] = None
    status: Optional[int] = None

    @property
    def ok(self) -> bool:
        """Whether the output was written."""
        return self.error is None


def command_named(command: str) -> str:
    """The tool's name of a batch command (underscores accepted)."""
    name = command.replace("_", "-").lower() if isinstance(command, str) else None
    if name not in COMMANDS:
        raise refused("batch", f"unknown command {command!r} (one of {', '.join(COMMANDS)})")
    return name


def run_file(command: str, source: str, target: str, options: Dict[str, Any]) -> BatchResult:
    """Reads ``source``, runs ``command`` with ``options`` and writes ``target``.
    Never raises: a failure is described in the result."""
    try:
        img = io.read(source)
        if command == "convert" and "frm" not in options:
            # As the tool: the model a converted file holds is read from its tag.
            options = dict(options, frm=io.file_model(source))
        with _dib.capture_results() as raw:
            result = COMMANDS[command](img, **options)
        if raw and target.lower().endswith(".bmp"):
            # The library's own bytes, with the input's resolution, as the tool writes.
            dib = bytearray(raw[-1])
            dib[24:32] = struct.pack("<ii", *io.resolution(source))
            io.write_dib(target, bytes(dib))
        elif command == "dither":
            indices, palette = result
            io.write(target, indices, palette)
        elif command == "convert" and convert.model_named(options["to"], command).name != "rgb":
            io.write(target, result, model=convert.model_named(options["to"], command).name)
        else:
            io.write(target, result)
        return BatchResult(source, target)
    except RastelloError as error:
        return BatchResult(source, None, str(error), error.status)
    except Exception as error:  # any other fault stays with its file
        return BatchResult(source, None, f"{command}: {error}", None)


def _check_options(command: str, options: Dict[str, Any]) -> None:
    """Refuses unknown options and out-of-range values before any file is sent."""
    function = COMMANDS[command]
    try:
        inspect.signature(function).bind(None, **options)
    except TypeError as error:
        raise refused(command, str(error)) from None
    probe = np.zeros((4, 4, 3), np.uint8)
    if command == "convert":
        source = convert.model_named(options.get("frm", "rgb"), command)
        probe = np.zeros((4, 4, source.components), np.uint8)
    try:
        function(probe, **options)
    except ArgumentError as error:
        if error.status is None:  # refused by the checks, whatever the image
            raise
    except RastelloError:
        pass  # a status about the probe image says nothing about the files


def output_path(command: str, source: str, out_dir: Path, suffix: str,
                extension: Optional[str], options: Dict[str, Any]) -> Path:
    """Where the result of ``source`` is written."""
    stem = Path(source).stem
    if extension is None:
        tagged = command == "convert" and \
            convert.model_named(options["to"], command).name != "rgb"
        extension = ".bmp" if tagged else (Path(source).suffix or ".png")
    elif not extension.startswith("."):
        extension = "." + extension
    return out_dir / f"{stem}{suffix}{extension}"


def plan(command: str, sources: List[str], out_dir: Path, suffix: str,
         extension: Optional[str], options: Dict[str, Any]
         ) -> Tuple[List[Tuple[int, str, str]], Dict[int, BatchResult]]:
    """The (index, input, output) jobs to run, and the inputs refused outright by
    index: an output that would overwrite an input or another input's output."""
    resolved_inputs = {os.path.realpath(s) for s in sources}
    jobs: List[Tuple[int, str, str]] = []
    refused_now: Dict[int, BatchResult] = {}
    taken: Dict[str, str] = {}
    for index, source in enumerate(sources):
        target = str(output_path(command, source, out_dir, suffix, extension, options))
        real = os.path.realpath(target)
        if real in resolved_inputs:
            refused_now[index] = BatchResult(source, None,
                                             f"{command}: the output {target} is an input")
        elif real in taken:
            refused_now[index] = BatchResult(source, None, f"{command}: the output {target} "
                                                           f"is also the output of {taken[real]}")
        else:
            taken[real] = source
            jobs.append((index, source, target))
    return jobs, refused_now


def local_cluster(workers: Optional[int] = None) -> Any:
    """A LocalCluster on this machine: ``workers`` processes of one thread each
    (the library runs each call on its caller's thread), loopback only, no
    dashboard."""
    from distributed import LocalCluster
    count = workers if workers else max(1, min(os.cpu_count() or 1, 8))
    return LocalCluster(n_workers=count, threads_per_worker=1, processes=True,
                        host="127.0.0.1", scheduler_port=0, dashboard_address=None,
                        silence_logs=40)


def batch(command: str, inputs: Iterable[PathLike], out_dir: PathLike, *,
          client: Any = None, suffix: str = "", extension: Optional[str] = None,
          workers: Optional[int] = None, **options: Any) -> List[BatchResult]:
    """Runs one command over many files as Dask tasks, one task per file.

    * ``command``: a ``rastello`` command name (``"dither"``, ``"hue-saturation"``,
      ...; underscores work too): convert, brightness-contrast, hue-saturation,
      cmyk-levels, gamma, desaturate, replace-color, filter, dither.
    * ``inputs``: the image files; ``out_dir``: where each result is written, as
      ``<stem><suffix><extension>``; the extension is the input's (``.bmp`` for a
      conversion to another model than rgb) unless ``extension`` is given.
    * ``client``: a ``distributed.Client`` (``Client("tcp://host:8786")`` runs the
      batch on that cluster; the files must be reachable there by the same paths).
      ``None`` starts a LocalCluster of ``workers`` processes for this call.
    * ``options``: the command's keyword options, as the function of the same name
      takes them (``batch("dither", files, "out", method="jjn", bits=4)``).

    Returns one :class:`BatchResult` per input, in the order given.  A file that
    cannot be read, processed or written never stops the batch; its output is
    then not written (outputs appear whole or not at all).  Options the command
    does not take, or values out of range, raise :class:`ArgumentError` before
    anything runs.
    """
    name = command_named(command)
    _check_options(name, options)
    folder = Path(os.fspath(out_dir))
    folder.mkdir(parents=True, exist_ok=True)
    sources = [os.fspath(p) for p in inputs]
    jobs, results = plan(name, sources, folder, suffix, extension, options)

    if not jobs:
        return [results[i] for i in range(len(sources))]
    cluster = None
    own_client = client is None
    if own_client:
        from distributed import Client
        cluster = local_cluster(workers or (min(len(jobs), os.cpu_count() or 1) or 1))
        client = Client(cluster)
    try:
        futures = [client.submit(run_file, name, source, target, options, pure=False)
                   for _, source, target in jobs]
        for (index, source, _), future in zip(jobs, futures):
            try:
                results[index] = future.result()
            except Exception as error:  # the task itself was lost (a worker died)
                results[index] = BatchResult(source, None, f"{name}: {error}")
    finally:
        if own_client:
            client.close()
            if cluster is not None:
                cluster.close()
    return [results[i] for i in range(len(sources))]
