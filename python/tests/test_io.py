"""Files: BMP as the tool writes it, other formats through Pillow, writes that are
whole or not at all, and the README's example as written."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import rastellox
from conftest import REPO, Bmp, run_tool, sample, sample_path


@pytest.mark.parametrize("extension", [".bmp", ".png", ".tif"])
def test_round_trips_of_colour_grey_and_palette_images(extension: str, tmp_path: Path) -> None:
    img = sample("coffee")[:97, :203]
    grey = sample("camera")[:61, :45]
    cases = [(img, None), (grey, None)]
    for bits in (1, 4, 8):
        indices, palette = rastellox.dither(img, "burkes" if bits > 1 else "sa", bits)
        cases.append((indices, palette))
    for i, (pixels, palette) in enumerate(cases):
        path = tmp_path / f"f{i}{extension}"
        rastellox.write(path, pixels, palette)
        expected = pixels if palette is None else palette[pixels]
        back = rastellox.read(path)
        if back.ndim == 2 and expected.ndim == 3:  # a grey palette reads as grey
            expected = expected[:, :, 0]
        np.testing.assert_array_equal(back, expected, err_msg=str(path))


@pytest.mark.parametrize("model", ["yuv", "cmyk", "lab", "hsi", "cmyk-ucr"])
def test_tagged_bmp_files_are_the_tools(model: str, tmp_path: Path) -> None:
    run_tool("convert", sample_path("chelsea"), tmp_path / "tool.bmp", "--to", model)
    converted = rastellox.convert(sample("chelsea"), model)
    rastellox.write(tmp_path / "ours.bmp", converted, model=model)
    assert (tmp_path / "ours.bmp").read_bytes() == (tmp_path / "tool.bmp").read_bytes()
    np.testing.assert_array_equal(rastellox.read(tmp_path / "tool.bmp"), converted)
    with pytest.raises(rastellox.ArgumentError, match="only as BMP"):
        rastellox.write(tmp_path / "x.png", converted, model=model)


def test_a_file_the_tool_reads_back_is_the_array_written(tmp_path: Path) -> None:
    img = sample("astronaut")[::2, ::3]
    rastellox.write(tmp_path / "a.bmp", img)
    run_tool("convert", tmp_path / "a.bmp", tmp_path / "b.bmp", "--to", "rgb")
    np.testing.assert_array_equal(Bmp(tmp_path / "b.bmp").pixels(), img)


def test_a_failed_write_leaves_the_old_file_and_no_temporary(tmp_path: Path,
                                                             monkeypatch: pytest.MonkeyPatch
                                                             ) -> None:
    target = tmp_path / "keep.png"
    target.write_bytes(b"the user's file")

    def fail_halfway(self: Image.Image, fp: str, *args: object, **kwargs: object) -> None:
        Path(fp).write_bytes(b"\x89PNG half")
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(Image.Image, "save", fail_halfway)
    with pytest.raises(rastellox.FileError, match="No space left on device") as caught:
        rastellox.write(target, sample("chelsea"))
    assert isinstance(caught.value, OSError) and isinstance(caught.value, rastellox.RastelloError)
    assert target.read_bytes() == b"the user's file"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["keep.png"]


def test_file_errors_name_the_file_and_the_reason(tmp_path: Path) -> None:
    with pytest.raises(rastellox.FileError, match="No such file"):
        rastellox.read(tmp_path / "missing.png")
    (tmp_path / "short.png").write_bytes(sample_path("chelsea").read_bytes()[:200])
    with pytest.raises(rastellox.FileError, match="short.png"):
        rastellox.read(tmp_path / "short.png")
    (tmp_path / "short.bmp").write_bytes((REPO / "samples" / "chelsea.png").read_bytes()[:0]
                                         + b"BM" + bytes(60))
    with pytest.raises(rastellox.FileError, match="short.bmp"):
        rastellox.read(tmp_path / "short.bmp")
    with pytest.raises(rastellox.FileError, match="No such file"):
        rastellox.write(tmp_path / "no" / "such" / "dir.png", sample("chelsea"))
    with pytest.raises(rastellox.ArgumentError, match="past the end of the palette"):
        rastellox.write(tmp_path / "p.png", np.full((2, 2), 3, np.uint8),
                        np.zeros((2, 3), np.uint8))


def test_the_readme_example_runs_as_written(tmp_path: Path) -> None:
    text = (REPO / "python" / "README.md").read_text()
    example = re.search(r"## Example\n\n```python\n(.*?)```", text, re.S).group(1)
    os.symlink(REPO / "samples", tmp_path / "samples")
    script = tmp_path / "example.py"
    script.write_text("def main():\n" + "".join("    " + line + "\n" for line in
                                                 example.splitlines()) +
                      "\nif __name__ == '__main__':\n    main()\n")
    run = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == f"{rastellox.version()} (300, 451, 3)"
    assert lines[1] == "(14, 191, 128)"
    assert lines[2] == "19 filter: the image has zero width or height (status 19)"
    assert lines[3] == str([str(Path("dithered") / "chelsea.png"),
                            str(Path("dithered") / "coffee.png")])
    for made in ("chelsea-sharp.png", "chelsea-jjn4.png", "dithered/chelsea.png"):
        assert (tmp_path / made).stat().st_size > 1000
