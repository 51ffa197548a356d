#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform vec4 u_textColor;
uniform sampler2D u_texture;

void main()
{
    float dist = texture2D(u_texture, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    // Premultiplied, as labels blend: one, one minus source alpha.
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb * alpha, alpha);
}
