from typing import List, Literal, Tuple

import numpy as np
import numpy.typing as npt

version: str

Quality = Literal["realtime", "high", "best"]
chunk_samples: int

class CommandError(ValueError): ...

def split(x: npt.NDArray[np.float32], sample_rate: float, quality: Quality,
          jobs: int) -> Tuple[npt.NDArray[np.float32], int]: ...
def render(x: npt.NDArray[np.float32], sample_rate: float,
           args: List[str]) -> Tuple[npt.NDArray[np.float32], int, str]: ...
def latency(sample_rate: float, quality: Quality) -> int: ...
def split_file(args: List[str]) -> Tuple[int, str, str]: ...
