// Trace vertices arrive in the waveform layer's points; the layer folds its projection, the trace's horizontal
// zoom and shift and the channel's position into one matrix.
attribute vec2 a_position;

uniform mat4 u_MVPMatrix;

void main()
{
    gl_Position = u_MVPMatrix * vec4(a_position, 0.0, 1.0);
    // Dots and XY points two pixels across, so a single sample is still visible.
    gl_PointSize = 2.0;
}
