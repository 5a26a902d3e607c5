#pragma once
// A tag reader of the formats.
