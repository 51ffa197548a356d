#ifdef GL_ES
precision mediump float;
#endif

// The whole trace in one colour; its alpha carries the fading of older traces.
uniform vec4 u_color;

void main()
{
    gl_FragColor = u_color;
}
