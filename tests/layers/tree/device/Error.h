#pragma once
// An error of the device contract.
