"""Batches on a two-worker LocalCluster: a dozen files, one of them corrupt, give
per-file results and outputs byte-equal to the tool run file by file."""

from __future__ import annotations

import faulthandler
import subprocess
import sys
from pathlib import Path
from typing import Dict, Iterator, List

import numpy as np
import pytest
from PIL import Image

import rastellox
from conftest import COLOUR_SAMPLES, GREY_SAMPLE, run_tool, sample


@pytest.fixture(scope="module")
def client() -> Iterator[object]:
    from distributed import Client, LocalCluster
    faulthandler.dump_traceback_later(600, exit=True)  # a hung cluster ends the run
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           scheduler_port=0, dashboard_address=None, silence_logs=40)
    with Client(cluster) as connection:
        yield connection
    cluster.close()
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def inputs(tmp_path_factory: pytest.TempPathFactory) -> List[Path]:
    """Eleven pictures made from the samples, and a PNG cut short after 300 bytes."""
    folder = tmp_path_factory.mktemp("in")
    files: List[Path] = []
    for name in COLOUR_SAMPLES:
        img = sample(name)
        for variant, pixels in (("full", img), ("crop", img[31:250, 17:333]),
                                ("mirror", img[:, ::-1])):
            files.append(folder / f"{name}-{variant}.png")
            Image.fromarray(np.ascontiguousarray(pixels)).save(files[-1])
    files.append(folder / "camera-grey.png")
    Image.fromarray(sample(GREY_SAMPLE)).save(files[-1])
    files.append(folder / "camera-bmp.bmp")
    Image.fromarray(np.repeat(sample(GREY_SAMPLE)[::2, ::2, None], 3, axis=2)).save(files[-1])
    whole = (folder / "chelsea-full.png").read_bytes()
    files.insert(5, folder / "corrupt.png")
    files[5].write_bytes(whole[:300])
    assert len(files) == 12
    return files


def tool_outputs(command: str, flags: List[str], files: List[Path], out: Path,
                 extension: str) -> Dict[str, bytes]:
    out.mkdir()
    made = {}
    for f in files:
        target = out / f"{f.stem}{extension}"
        if run_tool(command, f, target, *flags, check=False).returncode == 0:
            made[f.name] = target.read_bytes()
    return made


CASES = [
    ("dither", {"method": "jjn", "bits": 4}, ["--method", "jjn", "--bits", "4"]),
    ("hue-saturation", {"hue": -60, "saturation": 40, "range": (200, 40)},
     ["--hue", "-60", "--saturation", "40", "--range", "200,40"]),
    ("brightness-contrast", {"brightness": 15, "contrast": 35},
     ["--brightness", "15", "--contrast", "35"]),
]


@pytest.mark.parametrize("command,options,flags", CASES, ids=[c[0] for c in CASES])
def test_batch_outputs_are_byte_equal_to_single_file_tool_runs(
        client: object, inputs: List[Path], tmp_path: Path, command: str,
        options: Dict[str, object], flags: List[str]) -> None:
    results = rastellox.batch(command, inputs, tmp_path / "batch", client=client,
                              extension=".bmp", **options)
    assert [r.input for r in results] == [str(f) for f in inputs]
    expected = tool_outputs(command, flags, inputs, tmp_path / "tool", ".bmp")
    # The corrupt file fails alone, with nothing written for it.
    (bad,) = [r for r in results if not r.ok]
    assert bad.input.endswith("corrupt.png") and bad.output is None and bad.error
    assert not any(p.name.startswith("corrupt") for p in (tmp_path / "batch").iterdir())
    for result in results:
        if not result.ok:
            continue
        written = Path(result.output).read_bytes()
        name = Path(result.input).name
        assert written == expected[name], name
    assert len(expected) == 11  # every file but the corrupt one


def test_png_outputs_hold_the_tools_pixels(client: object, inputs: List[Path],
                                           tmp_path: Path) -> None:
    results = rastellox.batch("filter", inputs, tmp_path / "b", client=client,
                              suffix="-sharp", kind="sharpen", size=5)
    tool = tmp_path / "tool"
    tool.mkdir()
    for result in results:
        if not result.ok:
            assert result.input.endswith("corrupt.png")
            continue
        source = Path(result.input)
        assert result.output == str(tmp_path / "b" / f"{source.stem}-sharp{source.suffix}")
        reference = tool / f"{source.stem}.bmp"
        run_tool("filter", source, reference, "--kind", "sharpen", "--size", "5")
        with Image.open(result.output) as written, Image.open(reference) as expected:
            np.testing.assert_array_equal(np.asarray(written.convert("RGB")),
                                          np.asarray(expected.convert("RGB")))


def test_failures_are_reported_per_file(client: object, inputs: List[Path],
                                        tmp_path: Path) -> None:
    missing = tmp_path / "missing.png"
    results = rastellox.batch("dither", [inputs[0], missing, inputs[0], inputs[5]],
                              tmp_path / "o", client=client, method="ordered")
    assert [r.ok for r in results] == [True, False, False, False]
    assert "No such file" in results[1].error
    assert "also the output of" in results[2].error  # two inputs, one output name
    assert results[3].error.startswith("read: ") or "corrupt" in results[3].error


def test_bad_options_are_refused_before_anything_runs(client: object, inputs: List[Path],
                                                      tmp_path: Path) -> None:
    with pytest.raises(rastellox.ArgumentError, match="between -180 and 180"):
        rastellox.batch("hue-saturation", inputs, tmp_path / "x", client=client, hue=500)
    with pytest.raises(rastellox.ArgumentError, match="unexpected keyword"):
        rastellox.batch("dither", inputs, tmp_path / "x", client=client, colour=3)
    with pytest.raises(rastellox.ArgumentError, match="unknown command"):
        rastellox.batch("emboss", inputs, tmp_path / "x", client=client)
    assert not (tmp_path / "x").exists() or not any((tmp_path / "x").iterdir())


def test_command_line_on_its_own_local_cluster(inputs: List[Path], tmp_path: Path) -> None:
    """`python3 -m rastellox batch` with --workers 2 (client=None: its own cluster)."""
    run = subprocess.run(
        [sys.executable, "-m", "rastellox", "batch", "dither", "--method", "fs", "--bits", "1",
         "--out-dir", str(tmp_path / "cli"), "--extension", "bmp", "--workers", "2",
         *map(str, inputs)], capture_output=True, text=True, timeout=300)
    assert run.returncode == 3, run.stderr
    assert "11 written, 1 failed" in run.stderr
    assert "failed " + str(inputs[5]) in run.stderr
    for f in inputs[:3]:
        reference = tmp_path / f"{f.stem}.bmp"
        run_tool("dither", f, reference)
        assert (tmp_path / "cli" / f"{f.stem}.bmp").read_bytes() == reference.read_bytes()


def test_command_line_refuses_bad_arguments(tmp_path: Path) -> None:
    base = [sys.executable, "-m", "rastellox", "batch"]
    for args in (["emboss", "--out-dir", str(tmp_path), "x.png"],
                 ["dither", "--bits", "x", "--out-dir", str(tmp_path), "x.png"],
                 ["dither", "--out-dir", str(tmp_path)],
                 ["dither", "--bits", "3", "--out-dir", str(tmp_path), "x.png"]):
        run = subprocess.run(base + args, capture_output=True, text=True, timeout=60)
        assert run.returncode == 2, (args, run.stderr)


def test_command_line_on_a_running_scheduler(client: object, inputs: List[Path],
                                             tmp_path: Path) -> None:
    """--scheduler ADDR sends the tasks to a cluster that is already running."""
    address = client.scheduler.address  # type: ignore[attr-defined]
    assert address.startswith("tcp://127.0.0.1:")
    run = subprocess.run(
        [sys.executable, "-m", "rastellox", "batch", "replace-color", "--color", "200,120,80",
         "--tolerance", "60,60,60", "--hue", "90", "--out-dir", str(tmp_path / "cli"),
         "--suffix=-r", "--extension", ".bmp", "--scheduler", address, "--quiet",
         *map(str, inputs[:4])], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "4 written, 0 failed"
    for f in inputs[:4]:
        reference = tmp_path / f"{f.stem}.bmp"
        run_tool("replace-color", f, reference, "--color", "200,120,80", "--tolerance",
                 "60,60,60", "--hue", "90")
        assert (tmp_path / "cli" / f"{f.stem}-r.bmp").read_bytes() == reference.read_bytes()


def test_converted_files_convert_back_by_their_tag(client: object, inputs: List[Path],
                                                   tmp_path: Path) -> None:
    """As the tool reads a converted file's model from its tag, so does a batch."""
    there = rastellox.batch("convert", inputs[:3], tmp_path / "lab", client=client, to="lab")
    back = rastellox.batch("convert", [r.output for r in there], tmp_path / "rgb",
                           client=client, to="rgb", extension=".bmp")
    assert all(r.ok for r in there + back), [r.error for r in there + back]
    for source, result in zip(inputs[:3], back):
        run_tool("convert", tmp_path / "lab" / f"{source.stem}.bmp", tmp_path / "t.bmp",
                 "--to", "rgb")
        assert Path(result.output).read_bytes() == (tmp_path / "t.bmp").read_bytes()
    ucr = rastellox.batch("convert", inputs[:1], tmp_path / "ucr", client=client, to="cmyk-ucr")
    again = rastellox.batch("convert", [ucr[0].output], tmp_path / "again", client=client,
                            to="rgb")
    assert not again[0].ok and "never from" in again[0].error
